#pragma once

// Opening and removing saved tab layouts, the actions of the "Tab Layouts" menu. Saving is the application
// model's (AppModel::saveTabSet), behind the naming sheet. GUI thread only.

#include "TransferCore/Tabs/TabSet.h"

#include <QFuture>

#include <cstddef>
#include <string>

namespace corvane {

class AppModel;

namespace TabLayouts {

// The tabs of `set` that name a server no longer among `model`'s saved profiles, counted one a tab.
std::size_t tabsOnMissingServers(const AppModel &model, const TabSet &set);

// Replaces the left side's tabs by the layout's left tabs and then the right side's by its right tabs (a tab
// of a server no longer saved opens at the home folder, on this computer), has both sides report the moves
// of their current tabs again, and posts "<n> tab(s) in “<name>” name a server that is no longer here; they
// opened on this computer instead." when n such tabs were there. Finishes on the GUI thread once both sides
// are listed (cancelled when the model goes first).
QFuture<void> open(AppModel &model, const TabSet &set);

// Deletes the layout `name` from the store and reads the layouts again into AppModel::tabSets (none when
// they cannot be read). A delete the store refuses puts its text in the failure alert. No question, no
// notice. Finishes on the GUI thread once the list is stored (cancelled when the model goes first).
QFuture<void> remove(AppModel &model, const std::string &name);

} // namespace TabLayouts

} // namespace corvane
