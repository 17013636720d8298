#pragma once

// What the folder tree's tests share: the sample folders they unfold, and a wait for a node's listing.

#include "Corvane/Pane/DirectoryTree.h"

#include <QTest>

#include <filesystem>
#include <fstream>

namespace corvane::test {

// Under `root`: "a" holding "deep", "b", and "broken", whose strict listing fails (it holds a name that is
// not UTF-8).
inline void makeSampleFolders(const std::filesystem::path &root)
{
    std::filesystem::create_directories(root / "a" / "deep");
    std::filesystem::create_directory(root / "b");
    std::filesystem::create_directory(root / "broken");
    std::ofstream(root / "broken" / "caf\xe9") << "x";
}

// Waits (turning the event loop) until the node has been listed; false after five seconds.
inline bool settles(const DirectoryTreeNode &node)
{
    return QTest::qWaitFor([&] { return !node.isLoading() && node.children().has_value(); }, 5000);
}

} // namespace corvane::test
