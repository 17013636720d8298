#pragma once

#include <string>
#include <vector>

#include "TransferCore/Tabs/TabSet.h"

namespace corvane {

// Named tab layouts. Calls block on the store's I/O; call them off the GUI thread.
class TabSetStore {
public:
    virtual ~TabSetStore() = default;

    // Every layout, by name.
    virtual std::vector<TabSet> loadTabSets() = 0;
    // Replaces the layout of the same name (names compare exactly); a layout with no tab removes it.
    virtual void saveTabSet(const TabSet &set) = 0;
    virtual void deleteTabSet(const std::string &name) = 0;
};

} // namespace corvane
