// The application model's services of where the panes are: the folder a pane opens on a chosen volume, the
// saved tab layouts, a folder in a new tab, and marking the names of a pasted or read list.

#include "Corvane/App/AppDatabase.h"
#include "Corvane/App/AppMessages.h"
#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Volumes/VolumeChoice.h"
#include "TransferCore/Listing/SelectionText.h"
#include "TransferCore/UnicodeText.h"

#include <QStringList>

#include <algorithm>
#include <exception>

namespace corvane {

namespace {

// The saved tabs of one side, in tab order.
std::vector<SavedTab> savedTabs(const PaneTabsModel &side)
{
    std::vector<SavedTab> tabs;
    tabs.reserve(side.count());
    for (std::size_t index = 0; index < side.count(); ++index)
        tabs.push_back(side.tab(index).savedTab());
    return tabs;
}

// What a save gives back: the layouts read after it, none when they could not be read.
struct SavedLayouts {
    std::optional<std::vector<TabSet>> reloaded;
};

} // namespace

std::string AppModel::folderToOpenOnVolume(const VolumesModel::Volume &volume, const PaneModel &pane) const
{
    const PaneModel &other = sides_->paneOpposite(pane);
    const VolumeChoice::OtherPane place{other.location(), other.isRemote(),
                                        other.beforeArchive().has_value()};
    return VolumeChoice::folderToOpen(volume, pane.location(), place, volumes_->volumes());
}

QFuture<void> AppModel::saveTabSet(const std::string &name)
{
    const std::string trimmedName(trimmed(name, Trim::whiteSpaceAndLineBreaks));
    if (trimmedName.empty())
        return QtFuture::makeReadyFuture();
    // The layout on screen now, whatever the tabs do while the store works.
    TabSet set{trimmedName, savedTabs(sides_->left()), savedTabs(sides_->right())};

    auto done = startedPromise();
    const QFuture<void> previous = std::exchange(lastTabSetSave_, done->future());
    whenFinished(previous, this, [this, set = std::move(set), done] {
        runInBackground(
            this,
            [store = database_->profiles, set](std::stop_token) {
                store->saveTabSet(set);
                SavedLayouts layouts;
                try {
                    layouts.reloaded = store->loadTabSets();
                } catch (const std::exception &) {
                    // The layout is saved; the list is empty until the next load that works.
                }
                return layouts;
            },
            [this, name = set.name, done](Outcome<SavedLayouts> outcome) {
                if (!outcome.succeeded()) {
                    messages_->setMessage(AppMessage::operationFailure,
                                          QString::fromStdString(outcome.error().message()));
                } else {
                    setTabSets(std::move(outcome.value().reloaded).value_or(std::vector<TabSet>{}));
                    messages_->setMessage(AppMessage::notice,
                                          tr("Tab layout “%1” saved.").arg(QString::fromStdString(name)));
                }
                done->finish();
            });
    });
    return done->future();
}

QFuture<void> AppModel::openFolderInNewTab(const std::string &path)
{
    return sides_->focusedTabs().openInNewTab(path);
}

void AppModel::selectListedNames(std::string_view text)
{
    PaneModel &pane = sides_->focusedPane();
    const std::vector<std::string> missing = pane.selectNames(SelectionText::names(text));
    const auto selected = static_cast<qlonglong>(pane.cursor().marks.size());
    if (missing.empty()) {
        messages_->setMessage(AppMessage::notice, tr("%1 item(s) selected.").arg(selected));
        return;
    }
    QStringList shown;
    for (std::size_t index = 0; index < std::min<std::size_t>(missing.size(), 3); ++index)
        shown.push_back(QString::fromStdString(missing[index]));
    messages_->setMessage(AppMessage::notice,
                          tr("%1 item(s) selected. %2 name(s) are not in this folder: %3")
                              .arg(QString::number(selected), QString::number(missing.size()),
                                   shown.join(QStringLiteral(", "))));
}

} // namespace corvane
