#pragma once

// The saved tab layouts: the list read from the profile store, a layout saved from both sides' tabs, opened
// into them again, and removed. Saves and removals reach the store on the background helper; saves one after
// another, in the order asked for.
//
// Lives on the GUI thread; every member is called there and returns at once. What went wrong, and the
// notices, are said through said(), which the application model puts in its messages. The models given must
// outlive the controller. Observation: setTabSets stores silently an equal list and otherwise emits
// tabSetsChanged once the new list is in place.

#include "Corvane/Shared/AppMessage.h"
#include "TransferCore/Tabs/TabSet.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

class PaneSides;
class ProfilesModel;
class TabSetStore;

class TabLayoutsController : public QObject {
    Q_OBJECT
public:
    TabLayoutsController(PaneSides &sides, ProfilesModel &profiles, std::shared_ptr<TabSetStore> store,
                         QObject *parent = nullptr);
    ~TabLayoutsController() override;

    // The saved tab layouts, loaded by the start sequence (empty when they cannot be read).
    const std::vector<TabSet> &tabSets() const { return tabSets_; }
    void setTabSets(std::vector<TabSet> sets);
    // Reads the saved tab layouts into tabSets (none when they cannot be read); finishes once stored.
    QFuture<void> loadTabSets();
    // Saves the tabs of both sides, as they are when called, as the layout `name` trimmed of white space
    // and line breaks (a blank name does nothing and says nothing), replacing a layout of that name; then
    // reloads tabSets() and says "Tab layout “<name>” saved.". A failed save says the store's text as a
    // failure and leaves tabSets() as it was; a failed reload empties it and still says the notice. Saves
    // reach the store one after another, in the order asked for. Finishes on the GUI thread when done
    // (cancelled when the controller goes first).
    QFuture<void> saveTabSet(const std::string &name);
    // Replaces the left side's tabs by the layout's left tabs and then the right side's by its right tabs (a
    // tab of a server no longer saved opens at the home folder, on this computer), emits tabsReplaced, and
    // says "<n> tab(s) in “<name>” name a server that is no longer here; they opened on this computer
    // instead." when n such tabs were there. Finishes on the GUI thread once both sides are listed
    // (cancelled when the controller goes first).
    QFuture<void> open(const TabSet &set);
    // Deletes the layout `name` from the store and reads the layouts again into tabSets (none when they
    // cannot be read). A delete the store refuses is said as a failure. No question, no notice. Finishes on
    // the GUI thread once the list is stored (cancelled when the controller goes first).
    QFuture<void> remove(const std::string &name);
    // The tabs of `set` that name a server no longer among the saved profiles, counted one a tab.
    std::size_t tabsOnMissingServers(const TabSet &set) const;

signals:
    void tabSetsChanged();
    // Both sides now hold a layout's tabs: whatever follows their current tabs follows the new ones.
    void tabsReplaced();
    void said(corvane::AppMessage kind, const QString &text);

private:
    PaneSides &sides_;
    ProfilesModel &profiles_;
    std::shared_ptr<TabSetStore> store_;
    std::vector<TabSet> tabSets_;
    // The last save asked for; the next one starts once it is done.
    QFuture<void> lastSave_ = QtFuture::makeReadyFuture();
};

} // namespace corvane
