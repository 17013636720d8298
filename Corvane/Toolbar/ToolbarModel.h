#pragma once

// The user's button bar: its buttons, left to right, and whether the main window shows it. Made by the
// application model when it is made, kept for the life of the process.
//
// "toolbar.visible" (registered true here) holds isVisible; "toolbar.items" holds the bar's document
// (ToolbarFile) as a data value. Without a stored bar the model starts with the suggested bar and writes
// nothing until the first change. A stored value that cannot be read as a whole gives the suggested bar too;
// it stays as it is until the first save, which first keeps it under "toolbar.items.unreadable".
//
// What saves: setVisible writes its key every time; add, remove (also when nothing matched), move and update
// (only when a button was replaced) save the bar; setItems does not (call save). GUI thread only; nothing
// here waits on the disk (the store writes its file on its own thread).

#include "Platform/UserDefaults.h"
#include "TransferCore/Commands/ToolbarItem.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace corvane {

class ToolbarModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view visibleKey = "toolbar.visible";
    static constexpr std::string_view itemsKey = "toolbar.items";
    static constexpr std::string_view unreadableKey = "toolbar.items.unreadable";

    // What importItems returns for a document the reading refuses.
    static constexpr int refusedImport = -1;

    explicit ToolbarModel(UserDefaults &defaults, QObject *parent = nullptr);

    const std::vector<ToolbarItem> &items() const { return items_; }
    // Replaces the whole bar without saving; tells observers only when it differs.
    void setItems(std::vector<ToolbarItem> items);
    // Stores the bar as it is; when it cannot be encoded, the stored value stays as it was.
    void save();

    bool isVisible() const { return isVisible_; }
    // Stores the choice and writes it, also when it did not change.
    void setVisible(bool visible);
    // Whether the main window shows the bar: visible and not empty.
    bool isShown() const { return isVisible_ && !items_.empty(); }

    // Each of these changes the bar and saves it.
    void add(ToolbarItem item);
    // Removes every button with this identifier (saves also when there was none).
    void remove(const Uuid &id);
    // Moves the buttons at `offsets` to `destination`, as a list's drag reordering gives them (ListMove.h).
    void move(std::vector<int> offsets, int destination);
    // Replaces the first button with the item's identifier; without one, nothing changes and nothing is
    // saved.
    void update(const ToolbarItem &item);

    // The bar's document, as it is stored and exported; none when it cannot be encoded.
    std::optional<QByteArray> document() const;
    // Reads `document` strictly: refused, it returns refusedImport and changes nothing (neither the bar nor
    // the stored value); read, the bar becomes the document's, is saved, and 0 is returned (the number of
    // buttons naming a command this version lacks, which strict reading never lets through). isVisible is
    // left as it is.
    int importItems(const QByteArray &document);

    // The text that names what a button does: the command's title, or "Go to " and the path.
    static QString actionLabel(const ToolbarItem::Action &action);

signals:
    void itemsChanged();
    void visibleChanged();

private:
    UserDefaults &defaults_;
    std::optional<UserDefaults::Value> unreadable_; // the stored bar that could not be read, until kept aside
    std::vector<ToolbarItem> items_;
    bool isVisible_ = true;
};

} // namespace corvane
