/*
 * Pins the catalogue of commands: its order, raw names, titles, groups and JSON form. A table
 * samples single positions, and a second test walks the whole catalogue to count it and to find
 * duplicates. The last test covers the way back from text to a command, which accepts only an
 * exact raw name.
 */
#include "TransferCore/Commands/AppCommand.h"

#include "TransferCore/DecodingError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace corvane {
namespace {

// The views refer to string literals, which live for the whole run; a row built from temporary
// strings would dangle.
struct CatalogueRow {
    std::size_t position;
    std::string_view rawName;
    std::string_view title;
    std::string_view group;
};

class AppCommandCatalogueTest : public ::testing::TestWithParam<CatalogueRow> {};

// Position is the index in allCases, so a command inserted in the middle shifts every later row.
// The last line goes the other way, from raw name to command.
TEST_P(AppCommandCatalogueTest, PositionGivesRawNameTitleAndGroup)
{
    const auto &row = GetParam();
    const AppCommand command = allCases<AppCommand>()[row.position];
    EXPECT_EQ(toString(command), row.rawName);
    EXPECT_EQ(title(command), row.title);
    EXPECT_EQ(group(command), row.group);
    EXPECT_EQ(parseEnum<AppCommand>(row.rawName), command);
}

// The rows include both ends of Clipboard (14 to 18), Selection (19 to 25) and Comparing (47 to
// 50). Files is not one block: it covers the first positions and returns at 51. The raw name
// serves as the test name, so it must be a plain identifier.
INSTANTIATE_TEST_SUITE_P(
    Commands, AppCommandCatalogueTest,
    ::testing::Values(
        CatalogueRow{0, "view", "View", "Files"}, CatalogueRow{2, "copy", "Copy to the other pane", "Files"},
        CatalogueRow{5, "delete", "Delete", "Files"}, CatalogueRow{8, "renameMany", "Rename many", "Files"},
        CatalogueRow{11, "viewInternal", "View in Corvane", "Files"},
        CatalogueRow{13, "unpackToOtherPane", "Unpack into the other pane", "Files"},
        CatalogueRow{14, "clipboardCopy", "Copy", "Clipboard"},
        CatalogueRow{18, "copyPaths", "Copy paths", "Clipboard"},
        CatalogueRow{19, "selectAll", "Select all", "Selection"},
        CatalogueRow{25, "restoreSelection", "Restore previous selection", "Selection"},
        CatalogueRow{26, "switchPane", "Switch pane", "Panes and navigation"},
        CatalogueRow{46, "briefView", "Names only", "Panes and navigation"},
        CatalogueRow{47, "compareDirectories", "Compare directories", "Comparing"},
        CatalogueRow{50, "preview", "Preview", "Comparing"}, CatalogueRow{51, "rename", "Rename", "Files"},
        CatalogueRow{52, "newTextFile", "New file", "Files"},
        CatalogueRow{64, "quit", "Quit Corvane", "Panes and navigation"},
        CatalogueRow{66, "insertName", "Put the name in the command line", "Panes and navigation"},
        CatalogueRow{69, "copyInPlace", "Copy here under another name", "Files"},
        CatalogueRow{72, "quickView", "Quick view in the other pane", "Panes and navigation"},
        CatalogueRow{77, "createAlias", "Create a symbolic link", "Files"},
        CatalogueRow{82, "editComment", "Edit the comment", "Files"},
        CatalogueRow{90, "thumbnailsSmaller", "Smaller thumbnails", "Panes and navigation"},
        CatalogueRow{91, "services", "Send to", "Files"},
        CatalogueRow{92, "transferQueue", "Go to the queue and back", "Panes and navigation"}),
    [](const auto &info) { return std::string(info.param.rawName); });

TEST(AppCommandTest, NinetyThreeCommandsWithUniqueNamesAndTitlesInFiveGroups)
{
    const auto commands = allCases<AppCommand>();
    ASSERT_EQ(commands.size(), 93u);
    // Sets drop duplicates, so a size below 93 later on means that two commands share a name or a
    // title.
    std::set<std::string_view> rawNames;
    std::set<std::string_view> titles;
    std::map<std::string_view, int> groups;
    for (const AppCommand command : commands) {
        rawNames.insert(toString(command));
        titles.insert(title(command));
        ++groups[group(command)];
        // The length is in bytes, so an accented letter in a title would count more than once.
        EXPECT_LE(title(command).size(), 37u) << toString(command);
    }
    EXPECT_EQ(rawNames.size(), 93u);
    EXPECT_EQ(titles.size(), 93u);
    // The five counts add up to 93; a new command changes its group's number here as well as the
    // totals above.
    EXPECT_EQ(groups, (std::map<std::string_view, int>{{"Clipboard", 5},
                                                       {"Comparing", 4},
                                                       {"Files", 22},
                                                       {"Panes and navigation", 55},
                                                       {"Selection", 7}}));
}

TEST(AppCommandTest, OnlyExactRawNamesNameACommand)
{
    // Titles, other letter cases and stray spaces all fail, and so does "remove", which is only
    // the enumerator's name.
    for (const char *text : {"Copy", "copy ", " copy", "Quit", "COPY", "", "remove"})
        EXPECT_EQ(parseEnum<AppCommand>(text), std::nullopt) << '"' << text << '"';
    EXPECT_EQ(nlohmann::json("quit").get<AppCommand>(), AppCommand::quit);
    EXPECT_THROW(nlohmann::json("Quit").get<AppCommand>(), DecodingError);
    // 64 is the catalogue position of quit, yet a number is no command: only the raw name is
    // stored.
    EXPECT_THROW(nlohmann::json(64).get<AppCommand>(), DecodingError);
    // delete is a C++ keyword, so the enumerator is called remove while its stored name stays
    // "delete".
    EXPECT_EQ(nlohmann::json(AppCommand::remove), nlohmann::json("delete"));
}

} // namespace
} // namespace corvane
