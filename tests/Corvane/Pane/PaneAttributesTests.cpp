// A pane's attribute change on this computer's disk and over services that say less about what they can do:
// one result per item in walk order, what is not attempted and why, and the notes on folders below.

#include "Corvane/Pane/PaneAttributes.h"
#include "Corvane/Pane/PaneFlatView.h"

#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "tests/Corvane/Pane/PaneOperationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::finishes;
using test::resultOf;
using Kind = AttributeChange::Outcome::Kind;
using BitChange = AttributeChange::BitChange;

// The local disk saying only what `supported` holds, listing without permission bits when asked, failing
// the listing of chosen folders, and counting its calls.
class ReticentDisk final : public test::LocalDiskPassThrough {
public:
    // Only the two capabilities under test are replaced; the rest of the table stays the disk's
    // own. Each query is counted, which a const method can do because the counter is mutable.
    Capabilities capabilities() const override
    {
        ++capabilityQueries;
        Capabilities table = disk_.capabilities();
        table.values[Capability::permissions] = permissions;
        table.values[Capability::timestamps] = timestamps;
        return table;
    }
    std::vector<RemoteEntry> listDirectory(const std::string &path, std::stop_token stop) override
    {
        // Compares the last path component alone, so a name in the set blocks every folder called
        // that, at any depth. The lenient listing below does not look at this set.
        if (unreadable.contains(fs::path(path).filename().string()))
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "cannot read " + path);
        auto entries = disk_.listDirectory(path, stop);
        if (hidesBits) {
            for (RemoteEntry &entry : entries)
                entry.permissions.reset();
        }
        return entries;
    }
    ListingResult listDirectoryLenient(const std::string &path, std::stop_token stop) override
    {
        ListingResult listing = disk_.listDirectoryLenient(path, stop);
        if (hidesBits) {
            for (RemoteEntry &entry : listing.entries)
                entry.permissions.reset();
        }
        return listing;
    }
    // Counted before the disk is asked, so a stat that throws counts too. The bits are removed
    // only when both flags are set; with `hidesBits` alone, a stat can still supply what the
    // listing left out.
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        ++stats;
        RemoteEntry entry = disk_.stat(path, stop);
        if (hidesBits && statHidesBits)
            entry.permissions.reset();
        return entry;
    }
    void setPermissions(std::uint16_t mode, const std::string &path, std::stop_token stop) override
    {
        // Shared with the date setter and raised before the call, so it counts attempts of both
        // kinds, including those that fail.
        ++changes;
        disk_.setPermissions(mode, path, stop);
    }
    void setModificationTime(Date date, const std::string &path, std::stop_token stop) override
    {
        ++changes;
        disk_.setModificationTime(date, path, stop);
    }

    // The defaults describe a service that can do everything and hides nothing; a test changes
    // only what it is about.
    Support permissions = Support::supported;
    Support timestamps = Support::supported;
    bool hidesBits = false;
    bool statHidesBits = false;
    std::set<std::string> unreadable;
    // The counters are atomic so that a test can read them even if the calls were made on another
    // thread.
    mutable std::atomic<int> capabilityQueries = 0;
    std::atomic<int> stats = 0;
    std::atomic<int> changes = 0;
};

class PaneAttributesTest : public test::PaneTest {
protected:
    void SetUp() override
    {
        fs::create_directories(folder / "top" / "sub");
        for (const char *name : {"top/one", "top/sub/two", "loose"})
            std::ofstream(folder / name) << name;
        fs::create_symlink("loose", folder / "link");
        fs::create_symlink("../loose", folder / "top" / "sub" / "inner link");
        // Sets a known starting mode, whatever the umask gave the new files. The links are left
        // out because chmod would follow them.
        for (const char *name : {"top", "top/sub", "top/one", "top/sub/two", "loose"})
            ::chmod((folder / name).c_str(), 0750);
        // The pane shares the disk with the fixture, so flags a test sets later act on the pane's
        // next calls.
        pane = std::make_unique<PaneModel>("Local", disk, folder.path().string(), *defaults);
        ASSERT_TRUE(finishes(pane->navigation().reload(false)));
    }

    RemoteEntry entry(const std::string &name) const
    {
        for (const RemoteEntry &listed : pane->entries().content().entries) {
            if (listed.name == name)
                return listed;
        }
        ADD_FAILURE() << name << " is not listed";
        // Returned only after the failure is recorded, so that the caller has an entry to go on
        // with.
        return test::fileEntry(name);
    }

    std::string path(const std::string &relative) const { return (folder / relative).string(); }
    std::string modeOf(const std::string &relative) const
    {
        // The command ends its output with a newline, which is why the expected modes and times
        // carry one too.
        return test::runCommand({"stat", "-c", "%a", path(relative)}).standardOutput;
    }
    std::string mtimeOf(const std::string &relative) const
    {
        return test::runCommand({"stat", "-c", "%Y", path(relative)}).standardOutput;
    }

    // Group write added, others' bits removed, and a date, on files and folders.
    static AttributeChange fullChange(bool recursive)
    {
        AttributeChange change;
        // Starting from 0750, adding group write gives 0770. The two removals find others' bits
        // already clear, so they change nothing on these files.
        change.mask.groupWrite = BitChange::add;
        change.mask.otherRead = BitChange::remove;
        change.mask.otherExecute = BitChange::remove;
        change.modificationDate = Date(std::chrono::seconds(1'600'000'000));
        change.isRecursive = recursive;
        return change;
    }

    std::vector<AttributeChange::Result> apply(const AttributeChange &change,
                                               const std::vector<std::string> &names)
    {
        // The entries keep the order of `names`, which the order of the results follows. Each name
        // must be in the pane's current listing; something deeper, such as "top/one", is reached
        // only through a recursive change.
        std::vector<RemoteEntry> entries;
        for (const std::string &name : names)
            entries.push_back(entry(name));
        return resultOf(changeAttributes(*pane, change, entries));
    }

    // Members are destroyed in reverse order, so the pane goes before the disk it uses and the
    // disk before the folder on it.
    test::TempFolder folder;
    std::shared_ptr<ReticentDisk> disk = std::make_shared<ReticentDisk>();
    std::unique_ptr<PaneModel> pane;
};

TEST_F(PaneAttributesTest, ChangesEveryItemOfATreeInWalkOrderAndSkipsLinks)
{
    // Five results are due: top, top/one, top/sub, top/sub/two and loose. Both the link given here
    // and the one inside top/sub are passed over without an entry.
    const auto results = apply(fullChange(true), {"top", "link", "loose"});
    std::vector<std::string> paths;
    for (const auto &result : results) {
        paths.push_back(result.path);
        EXPECT_EQ(result.outcome, AttributeChange::Outcome::changed()) << result.path;
    }
    // The walk keeps the listing's order; each folder comes before what lies inside it, links get no result.
    ASSERT_EQ(paths.size(), 5u);
    EXPECT_EQ(paths.front(), path("top"));
    EXPECT_EQ(paths.back(), path("loose"));
    // A path that is missing yields the size of the list, 5, so a check for less than 4 proves
    // both that it is present and that it comes before loose, the last one.
    const auto at = [&](const std::string &relative) {
        return std::find(paths.begin(), paths.end(), path(relative)) - paths.begin();
    };
    EXPECT_LT(at("top/one"), 4);
    EXPECT_LT(at("top/sub"), at("top/sub/two"));
    EXPECT_LT(at("top/sub/two"), 4);
    for (const char *name : {"top", "top/sub", "top/one", "top/sub/two", "loose"}) {
        EXPECT_EQ(modeOf(name), "770\n") << name;
        EXPECT_EQ(mtimeOf(name), "1600000000\n") << name;
    }
}

TEST_F(PaneAttributesTest, AFilesOnlyRecursiveChangeGivesTheFolderItselfNoResult)
{
    AttributeChange change = fullChange(true);
    // The walk still goes down through the folders to reach top/sub/two; they are just not changed
    // or reported themselves.
    change.appliesToDirectories = false;
    const auto results = apply(change, {"top"});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(std::set<std::string>({results[0].path, results[1].path}),
              std::set<std::string>({path("top/one"), path("top/sub/two")}));
    EXPECT_EQ(modeOf("top"), "750\n");
    EXPECT_EQ(modeOf("top/sub/two"), "770\n");

    // Not recursive: the folder alone.
    change = fullChange(false);
    // The new change applies to folders again, so the one result is for top itself, and nothing
    // inside it is visited.
    EXPECT_EQ(apply(change, {"top"}).size(), 1u);
    EXPECT_EQ(modeOf("top/one"), "770\n") << "left as the first change made it";
}

TEST_F(PaneAttributesTest, NothingToChangeStillAsksWhatTheServiceCanDoOncePerItem)
{
    // The mask and the date stay unset, so there is no step to carry out on any item.
    AttributeChange change;
    change.isRecursive = true;
    // Reset so that queries made while the pane was set up are not counted.
    disk->capabilityQueries = 0;
    const auto results = apply(change, {"top", "loose"});
    EXPECT_EQ(results.size(), 5u);
    for (const auto &result : results)
        EXPECT_EQ(result.outcome.kind, Kind::changed);
    // One query for each of the five items, even with nothing to do; the items count as changed
    // although neither setter is called.
    EXPECT_EQ(disk->capabilityQueries, 5);
    EXPECT_EQ(disk->changes, 0);
}

// What a back-end that says less gets: the permission and date steps by what it said.
struct SupportCase {
    const char *name;
    Support permissions;
    Support timestamps;
    bool hidesBits;     // the listing carries no permission bits
    bool statHidesBits; // nor does a stat
    Kind kind;
    const char *text;
    const char *mode;  // of "loose" afterwards
    const char *mtime; // of "loose" afterwards; empty: unchanged
};

// Adds the parameter to the same fixture, leaving the tests above free to use TEST_F.
class PaneAttributeSupportTest : public PaneAttributesTest,
                                 public testing::WithParamInterface<SupportCase> {};

TEST_P(PaneAttributeSupportTest, DoesOnlyWhatTheServiceSaidItCan)
{
    const SupportCase &row = GetParam();
    disk->permissions = row.permissions;
    disk->timestamps = row.timestamps;
    disk->hidesBits = row.hidesBits;
    disk->statHidesBits = row.statHidesBits;
    // The flags must be set before this reload: the entry handed to the change comes from the
    // listing, and so do its permission bits or their absence.
    ASSERT_TRUE(finishes(pane->navigation().reload(false)));
    // Read before the change, for the rows in which the date must stay as it is.
    const std::string before = mtimeOf("loose");

    const auto results = apply(fullChange(false), {"loose"});

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].outcome.kind, row.kind);
    EXPECT_EQ(results[0].outcome.text, row.text);
    EXPECT_EQ(modeOf("loose"), std::string(row.mode) + "\n");
    EXPECT_EQ(mtimeOf("loose"), *row.mtime ? std::string(row.mtime) + "\n" : before);
    // Checks the cost in both directions: listed bits are used as they are, and missing ones lead
    // to a stat.
    EXPECT_EQ(disk->stats > 0, row.hidesBits) << "a stat only when the listing had no bits";
}

// An unknown capability is treated like an unsupported one. Permissions come before the date:
// "noTimestamps" ends with mode 770 although its outcome is notAttempted, while "noPermissions"
// and "bitsNowhere" stop at the first step and leave the date alone, even though it could have
// been set.
INSTANTIATE_TEST_SUITE_P(
    Services, PaneAttributeSupportTest,
    testing::Values(
        SupportCase{"noPermissions", Support::unsupported, Support::supported, false, false,
                    Kind::notAttempted, "this location did not say it can change permissions", "750", ""},
        SupportCase{"permissionsUnknown", Support::unknown, Support::unknown, false, false,
                    Kind::notAttempted, "this location did not say it can change permissions", "750", ""},
        SupportCase{"noTimestamps", Support::supported, Support::unsupported, false, false,
                    Kind::notAttempted, "this location did not say it can set modification times", "770", ""},
        SupportCase{"bitsFromAStat", Support::supported, Support::supported, true, false, Kind::changed, "",
                    "770", "1600000000"},
        SupportCase{"bitsNowhere", Support::supported, Support::supported, true, true, Kind::notAttempted,
                    "the current permissions were not reported, so there is nothing to change", "750", ""}),
    [](const testing::TestParamInfo<SupportCase> &info) { return info.param.name; });

TEST_F(PaneAttributesTest, AFailedCallIsThatItemsOutcomeAndTheRunGoesOn)
{
    // An entry that vanished after it was listed: without listed bits its stat fails first, with them the
    // change itself fails.
    const RemoteEntry gone = test::fileEntry("gone");
    // Calls the change directly, since `apply` takes its entries from the listing and "gone" is
    // not in it. The second item shows that the run goes on after the first one's stat has failed.
    const auto results = resultOf(changeAttributes(*pane, fullChange(false), {gone, entry("loose")}));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome.kind, Kind::notAttempted) << "no bits listed, and the stat fails";
    EXPECT_EQ(results[1].outcome.kind, Kind::changed);

    RemoteEntry listedWithBits = test::fileEntry("gone");
    // The mask turns 0644 into 0660, so there is a real change to make. With the bits known, no
    // stat comes first, and it is the change itself that meets the missing file.
    listedWithBits.permissions = 0644;
    const auto failed = resultOf(changeAttributes(*pane, fullChange(false), {listedWithBits}));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].outcome.kind, Kind::failed);
    // The reason names the item by its full path, in parentheses.
    EXPECT_NE(failed[0].outcome.text.find("(" + path("gone") + ")"), std::string::npos)
        << failed[0].outcome.text;
}

TEST_F(PaneAttributesTest, FoldersBelowThatCannotBeReadAndAWalkCutShortAreReported)
{
    // Set after the pane was listed, so it affects only the walk. sub appears in the listing of
    // top and can still be changed; what fails is reading its content, so top/sub/two gets no
    // result.
    disk->unreadable = {"sub"};
    auto results = apply(fullChange(true), {"top"});
    ASSERT_EQ(results.size(), 4u) << "top, one and sub itself (listed in top), then the note";
    // The note is an extra result under the folder the change was asked for, not under the one
    // that could not be read, so top appears twice.
    EXPECT_EQ(results[3].path, path("top"));
    EXPECT_EQ(results[3].outcome,
              AttributeChange::Outcome::notAttempted("1 folder underneath could not be read"));

    // Deeper than the walk goes: the folder that was walked says the change stopped there.
    disk->unreadable.clear();
    fs::path deep = folder / "deep";
    // Eighteen nested folders go past the 16 levels the walk covers, so the deepest ones are out
    // of its reach.
    for (int level = 0; level < 18; ++level)
        deep /= "d";
    fs::create_directories(deep);
    // Without a new listing, `apply` would not find the folder just made.
    ASSERT_TRUE(finishes(pane->navigation().reload(false)));
    results = apply(fullChange(true), {"deep"});
    ASSERT_FALSE(results.empty());
    // This note also comes last and carries the path of the folder given, after the results of the
    // levels that were reached.
    EXPECT_EQ(results.back().path, path("deep"));
    EXPECT_EQ(results.back().outcome.kind, Kind::notAttempted);
    EXPECT_EQ(results.back().outcome.text,
              "the walk stopped 16 levels down, so the folders deeper than that were not changed");
}

TEST_F(PaneAttributesTest, AnEntryWithoutAFullPathInAFlatListingGetsNoResult)
{
    // The flat listing knows a full path only for the item shown here. The entry passed next is
    // not among its items, so it is left out without a result, not even a notAttempted one.
    pane->flat().showFoundItems({{"top/one", path("top/one"), test::fileEntry("one")}}, "Search results");
    const auto results = resultOf(changeAttributes(*pane, fullChange(false), {test::fileEntry("nowhere/x")}));
    EXPECT_TRUE(results.empty());
}

} // namespace
} // namespace corvane
