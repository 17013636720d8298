/*
 * Tests the store that maps a connection's identifier to the last remote path used there, kept as
 * one dictionary in the pane tests' shared defaults. The single test runs in sequence on one
 * store: it writes, overwrites, forgets, then corrupts the value and checks that reads fall back
 * to empty. Later expectations depend on the entries left by earlier steps.
 */
#include "Corvane/Connections/RemotePaths.h"

#include "tests/Corvane/Pane/PaneTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvane {
namespace {

class RemotePathsTest : public test::PaneTest {};

TEST_F(RemotePathsTest, RemembersForgetsAndTreatsAMalformedDictionaryAsEmpty)
{
    const Uuid web = Uuid::random();
    const Uuid backup = Uuid::random();
    EXPECT_FALSE(RemotePaths::lastRemotePath(*defaults, web).has_value());

    RemotePaths::rememberLastRemotePath(*defaults, web, "/srv/www");
    RemotePaths::rememberLastRemotePath(*defaults, backup, "");
    RemotePaths::rememberLastRemotePath(*defaults, web, "/srv/www/logs");
    EXPECT_EQ(RemotePaths::lastRemotePath(*defaults, web), "/srv/www/logs");
    EXPECT_EQ(RemotePaths::lastRemotePath(*defaults, backup), "") << "the empty text is kept as it is";
    EXPECT_EQ(defaults->dictionary(RemotePaths::settingsKey)->at(web.toString()), "/srv/www/logs")
        << "keyed by the identifier's upper-case text";

    RemotePaths::forgetLastRemotePath(*defaults, web);
    // Forgetting an identifier that has no entry is allowed and leaves the rest alone.
    RemotePaths::forgetLastRemotePath(*defaults, web);
    EXPECT_FALSE(RemotePaths::lastRemotePath(*defaults, web).has_value());
    // The entry for `backup` remains, though its path is empty.
    EXPECT_EQ(RemotePaths::rememberedRemotePaths(*defaults).size(), 1u);

    // One value that is no text spoils the whole dictionary; the next write keeps only itself.
    defaults->set(RemotePaths::settingsKey, {{backup.toString(), "/home"}, {"other", 42}});
    EXPECT_TRUE(RemotePaths::rememberedRemotePaths(*defaults).empty());
    RemotePaths::rememberLastRemotePath(*defaults, web, "/tmp");
    EXPECT_EQ(RemotePaths::rememberedRemotePaths(*defaults),
              (std::map<std::string, std::string>{{web.toString(), "/tmp"}}));
    // Here the whole value has the wrong type, not just one entry.
    defaults->setText(RemotePaths::settingsKey, "not a dictionary");
    EXPECT_TRUE(RemotePaths::rememberedRemotePaths(*defaults).empty());
}

} // namespace
} // namespace corvane
