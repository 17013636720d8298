#pragma once

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneModel.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::test {

// The visible entry of `pane` named `name`; a failure, and an empty entry, when there is none.
inline RemoteEntry listedEntry(const PaneModel &pane, const std::string &name)
{
    for (const RemoteEntry &listed : pane.entries().visibleEntries().entries)
        if (listed.name == name)
            return listed;
    ADD_FAILURE() << name << " is not listed";
    return {};
}

} // namespace corvane::test
