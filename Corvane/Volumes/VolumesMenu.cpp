/*
 * Builds the texts and entries of the volumes menu as plain values, and the button that shows
 * them. The button keeps the current volume for its label and the eject entry, and refills its
 * menu at each click. Choosing a volume navigates the button's pane to the folder the places
 * controller picks. Ejecting first reads the busy local paths from the queue, then asks the
 * volumes model, and puts the answer in the messages.
 */
#include "Corvane/Volumes/VolumesMenu.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueReaders.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Volumes/PanePlacesController.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

namespace corvane {

namespace {

// Free functions have no tr() of their own, so the translation context is named here.
QString translated(const char *text)
{
    return QCoreApplication::translate("VolumesMenu", text);
}

} // namespace

namespace VolumesMenu {

QString itemTitle(const Volume &volume)
{
    const QString name = QString::fromStdString(volume.name);
    const auto free = VolumesModel::freeSpaceText(volume);
    return free ? name + QStringLiteral(" — ") + *free + QStringLiteral(" free") : name;
}

// Two volumes with an ejectable current one give four entries: volume, volume, divider, eject.
// Without an ejectable current volume the list ends after the volumes. Divider entries carry no
// volume, so fillMenu() must not dereference theirs.
std::vector<Item> items(const std::vector<Volume> &volumes, const std::optional<Volume> &current)
{
    std::vector<Item> result;
    for (const Volume &volume : volumes)
        result.push_back({Item::Kind::volume, itemTitle(volume), volume});
    if (current && current->isEjectable) {
        result.push_back({Item::Kind::divider, {}, std::nullopt});
        result.push_back(
            {Item::Kind::eject, translated("Eject %1").arg(QString::fromStdString(current->name)), current});
    }
    return result;
}

QString label(const std::optional<Volume> &current)
{
    return current ? QString::fromStdString(current->name) : translated("Volumes");
}

QString labelSymbol(const std::optional<Volume> &current)
{
    return current && current->isEjectable ? QStringLiteral("externaldrive")
                                           : QStringLiteral("internaldrive");
}

QString accessibilityLabel(const Volume &volume)
{
    const QString name = QString::fromStdString(volume.name);
    // Both values go in with one arg() call, so a volume name that itself contains "%2" is not
    // filled in by mistake.
    if (const auto free = VolumesModel::freeSpaceText(volume))
        return translated("Volume %1, %2 free").arg(name, *free);
    return translated("Volume %1, free space unknown").arg(name);
}

} // namespace VolumesMenu

VolumesMenuButton::VolumesMenuButton(const VolumesMenuModels &models, PaneModel &pane, QWidget *parent)
    : QToolButton(parent), models_(models), pane_(pane), menu_(new QMenu(this))
{
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont font = PromptParts::font(PromptParts::TextStyle::caption);
    font.setWeight(QFont::Medium);
    setFont(font);
    setIconSize(QSize(14, 14));
    // Popped up without waiting for it (a tool button's own menu would run a nested event loop).
    connect(this, &QToolButton::clicked, this, [this] {
        // Filled anew at each click, so the entries follow the volumes and the current one as they
        // are at that moment. The menu opens at the button's lower left corner.
        fillMenu();
        menu_->popup(mapToGlobal(QPoint(0, height())));
    });
    showLabel();
}

void VolumesMenuButton::setCurrent(std::optional<VolumesModel::Volume> volume)
{
    // An unchanged volume returns early, which spares making the icon again.
    if (volume == current_)
        return;
    current_ = std::move(volume);
    showLabel();
}

void VolumesMenuButton::showLabel()
{
    setText(VolumesMenu::label(current_));
    // The icon is drawn in the palette's text colour of this moment, so it has to be made again
    // when the palette changes; changeEvent() does that.
    setIcon(SymbolIcons::tintedIcon(VolumesMenu::labelSymbol(current_), palette().color(QPalette::ButtonText),
                                    devicePixelRatioF()));
}

void VolumesMenuButton::fillMenu()
{
    // The actions belong to the menu, so clearing it deletes them along with their connections.
    menu_->clear();
    for (const VolumesMenu::Item &item : VolumesMenu::items(models_.volumes.volumes(), current_)) {
        switch (item.kind) {
        case VolumesMenu::Item::Kind::divider:
            menu_->addSeparator();
            break;
        case VolumesMenu::Item::Kind::volume:
            connect(menu_->addAction(item.title), &QAction::triggered, this,
                    [this, volume = *item.volume] { openVolume(volume); });
            break;
        case VolumesMenu::Item::Kind::eject:
            connect(menu_->addAction(item.title), &QAction::triggered, this,
                    [this, volume = *item.volume] { ejectVolume(volume); });
            break;
        }
    }
}

void VolumesMenuButton::openVolume(const VolumesModel::Volume &volume)
{
    pane_.navigation().navigate(models_.places.folderToOpenOnVolume(volume, pane_));
}

void VolumesMenuButton::ejectVolume(const VolumesModel::Volume &volume)
{
    // The volumes model outlives every pane and the messages outlive it, so the answer is stored even when
    // this pane has gone.
    VolumesModel *volumes = &models_.volumes;
    AppMessages *messages = &models_.messages;
    // The callback holds the two model pointers and a copy of the volume, never the button,
    // because the answer may arrive after the button is destroyed.
    readBusyLocalPaths(
        models_.queue, volumes, [volumes, messages, volume](Outcome<std::vector<std::string>> busy) {
            // If the queue cannot be read, it is unknown which paths are in use, so nothing is
            // ejected and the user is told to try again.
            if (!busy.succeeded()) {
                messages->setMessage(
                    AppMessage::operationFailure,
                    VolumesMenuButton::tr("The transfer queue could not be read, so \"%1\" was not ejected. "
                                          "Try again.")
                        .arg(QString::fromStdString(volume.name)));
                return;
            }
            // The volumes model is the context of the continuation, so the answer is handled on
            // that object's thread.
            volumes->eject(volume, std::move(busy.value()))
                .then(volumes, [messages](std::optional<QString> answer) {
                    messages->setMessage(AppMessage::operationFailure, std::move(answer));
                });
        });
}

void VolumesMenuButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // The base class handles the event first; the label and its tinted icon are then rebuilt from
    // the new palette or style.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        showLabel();
}

} // namespace corvane
