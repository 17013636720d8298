/*
 * Holds the button bar in memory and mirrors it in the user defaults. The methods that change the
 * buttons build a new list, hand it to setItems, which compares it with the current one and
 * signals a difference, and then call save. Visibility takes a separate path: its key is written
 * directly and the bar's document is not touched.
 */
#include "Corvane/Toolbar/ToolbarModel.h"

#include "Corvane/Preferences/StoredDocument.h"
#include "TransferCore/DecodingError.h"
#include "TransferCore/ListMove.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace corvane {

ToolbarModel::ToolbarModel(UserDefaults &defaults, QObject *parent) : QObject(parent), defaults_(defaults)
{
    // The default must be registered before the read below, so that a user who never chose gets
    // true.
    defaults_.registerDefaults(UserDefaults::Value{{std::string(visibleKey), true}});
    isVisible_ = defaults_.boolValue(visibleKey);
    if (auto stored = StoredDocument::read(defaults_, itemsKey, unreadable_, &ToolbarFile::decode))
        items_ = std::move(*stored);
    else
        items_ = ToolbarFile::suggested();
}

void ToolbarModel::setItems(std::vector<ToolbarItem> items)
{
    if (items == items_)
        return;
    // The new list is in place before the signal, so a slot that reads items() sees the changed
    // bar.
    items_ = std::move(items);
    emit itemsChanged();
}

std::optional<QByteArray> ToolbarModel::document() const
{
    const std::optional<std::string> encoded = ToolbarFile::encode(items_);
    if (!encoded)
        return std::nullopt;
    return QByteArray::fromStdString(*encoded);
}

void ToolbarModel::save()
{
    if (const std::optional<QByteArray> encoded = document())
        StoredDocument::write(defaults_, itemsKey, unreadableKey, unreadable_, *encoded);
}

void ToolbarModel::setVisible(bool visible)
{
    // Compared before the assignment, which would make the two equal.
    const bool changed = visible != isVisible_;
    isVisible_ = visible;
    defaults_.setBool(visibleKey, visible);
    if (changed)
        emit visibleChanged();
}

void ToolbarModel::add(ToolbarItem item)
{
    // The change is made on a copy: edited in place, items_ would equal the list given to
    // setItems, and no signal would go out.
    std::vector<ToolbarItem> changed = items_;
    changed.push_back(std::move(item));
    setItems(std::move(changed));
    save();
}

void ToolbarModel::remove(const Uuid &id)
{
    std::vector<ToolbarItem> changed = items_;
    std::erase_if(changed, [&](const ToolbarItem &item) { return item.id == id; });
    setItems(std::move(changed));
    save();
}

void ToolbarModel::move(std::vector<int> offsets, int destination)
{
    setItems(movedElements(items_, std::move(offsets), destination));
    save();
}

void ToolbarModel::update(const ToolbarItem &item)
{
    std::vector<ToolbarItem> changed = items_;
    const auto found = std::find_if(changed.begin(), changed.end(),
                                    [&](const ToolbarItem &button) { return button.id == item.id; });
    if (found == changed.end())
        return;
    *found = item;
    setItems(std::move(changed));
    save();
}

int ToolbarModel::importItems(const QByteArray &document)
{
    // Decoded into a local list, so a document that throws leaves items_ alone.
    std::vector<ToolbarItem> read;
    try {
        read = ToolbarFile::decode(std::string_view(document.constData(), document.size()));
    } catch (const DecodingError &) {
        return refusedImport;
    }
    setItems(std::move(read));
    save();
    return 0;
}

QString ToolbarModel::actionLabel(const ToolbarItem::Action &action)
{
    if (const auto *command = std::get_if<ToolbarItem::Command>(&action)) {
        const std::string_view title = corvane::title(command->command);
        return QString::fromUtf8(title.data(), qsizetype(title.size()));
    }
    return tr("Go to ") + QString::fromStdString(std::get<ToolbarItem::Jump>(action).path);
}

} // namespace corvane
