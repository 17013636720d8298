// The rules that keep a listing that is not the whole truth from reading as a deletion, and the one-way
// re-check that looks at both ends of a replace or a removal.

#include "TransferCore/Sync/SyncSafety.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::SyncSafety {
namespace {

using namespace std::chrono_literals;
using TwoWaySync::Action;
using TwoWaySync::Conflict;
using TwoWaySync::Side;

const Date noon = Date(1'700'000'000s);

// Both paths are filled in whatever the action, because keepSkippedFiles is given no roots: it has
// the entry's own /L/ and /R/ paths to hold against the skipped paths.
TwoWaySync::Entry entry(const std::string &relativePath, Action action)
{
    return TwoWaySync::Entry{relativePath,        action, std::nullopt, std::nullopt, "/L/" + relativePath,
                             "/R/" + relativePath};
}

SkippedEntry skipped(std::string path, SkippedEntry::Reason reason = SkippedEntry::Reason::symlink())
{
    return SkippedEntry{std::move(path), std::move(reason)};
}

struct SkipCase {
    const char *name;
    Action action;
    // Skipped paths are full paths under that side's root. A skipped folder covers what lies below
    // it: /R/docs covers /R/docs/a.txt, but /L/doc does not cover /L/docs/a.txt, because a prefix
    // has to end at a folder boundary.
    std::vector<SkippedEntry> left;
    std::vector<SkippedEntry> right;
    // A deletion turns into keep when the side that lacks the file is the one that skipped it:
    // remove(Side::right) with the left file skipped gives keep(Side::left). If the right side,
    // which holds the file, skipped it, the removal stands. A changed-and-deleted conflict is
    // treated like a deletion; a copy is left alone.
    Action expected;
};

class KeepSkippedTest : public testing::TestWithParam<SkipCase> {};

TEST_P(KeepSkippedTest, DeletionInferredFromASkippedFileIsKept)
{
    const SkipCase &row = GetParam();
    std::vector<TwoWaySync::Entry> plan{entry("docs/a.txt", row.action),
                                        entry("b.txt", Action::copy(Side::left))};
    // Rewrites actions in place and keeps the number and order of entries, which the two index
    // checks below rely on. keepSkippedSources, tested further down, erases entries instead.
    keepSkippedFiles(plan, row.left, row.right);
    EXPECT_EQ(plan[0].action, row.expected);
    EXPECT_EQ(plan[1].action, Action::copy(Side::left)) << "a path nothing skipped keeps its action";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KeepSkippedTest,
    testing::Values(SkipCase{"LinkOnTheLeft",
                             Action::remove(Side::right),
                             {skipped("/L/docs/a.txt")},
                             {},
                             Action::keep(Side::left)},
                    SkipCase{"FolderAboveUnsafe",
                             Action::remove(Side::left),
                             {},
                             {skipped("/R/docs", SkippedEntry::Reason::unsafe(UnsafeName{}))},
                             Action::keep(Side::right)},
                    SkipCase{"CollidingNames",
                             Action::remove(Side::right),
                             {skipped("/L/docs/a.txt", SkippedEntry::Reason::nameCollision({"A.txt"}))},
                             {},
                             Action::keep(Side::left)},
                    SkipCase{"ChangedAndSkipped",
                             Action::conflictOf(Conflict::changedAndDeleted(Side::left)),
                             {skipped("/L/docs/a.txt")},
                             {},
                             Action::keep(Side::left)},
                    SkipCase{"SkippedOnTheSideThatHasIt",
                             Action::remove(Side::right),
                             {},
                             {skipped("/R/docs/a.txt")},
                             Action::remove(Side::right)},
                    SkipCase{"PrefixThatIsNoFolder",
                             Action::remove(Side::right),
                             {skipped("/L/doc")},
                             {},
                             Action::remove(Side::right)},
                    SkipCase{"CopyIsNoDeletion",
                             Action::copy(Side::right),
                             {skipped("/L/docs/a.txt")},
                             {},
                             Action::copy(Side::right)}),
    [](const testing::TestParamInfo<SkipCase> &info) { return std::string(info.param.name); });

TEST(SyncSafetyTest, UnreadFoldersAreUnreadableAndTooDeepOnly)
{
    // Unreadable and depth-limited folders have contents that were not listed; a link or an
    // unsupported kind does not count as such a folder. The category behind an unreadable folder
    // makes no difference, so the cancelled /e counts as much as /b with its denied permission.
    const std::vector<SkippedEntry> entries{
        skipped("/a", SkippedEntry::Reason::symlink()),
        skipped("/b", SkippedEntry::Reason::unreadable(TransferErrorCategory::permissionDenied)),
        skipped("/c", SkippedEntry::Reason::unsupportedKind()),
        skipped("/d", SkippedEntry::Reason::depthLimitReached()),
        skipped("/e", SkippedEntry::Reason::unreadable(TransferErrorCategory::cancelled))};
    std::vector<std::string> paths;
    for (const SkippedEntry *unread : unreadFolders(entries))
        paths.push_back(unread->path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/b", "/d", "/e"}));
}

TEST(SyncSafetyTest, SideHoldingNoneOfTheBaselineIsNoticedUnderCanonicalEquivalence)
{
    // The snapshots stay empty because the paths alone decide. The first key holds a composed
    // accent as raw UTF-8 bytes; a file checked below spells it as e plus a combining accent. A
    // hex escape runs on over following hex digits, so a letter from a to f right after one would
    // change the byte.
    const TwoWaySync::Baseline baseline{{"caf\xC3\xA9.txt", {}}, {"old/gone.txt", {}}};
    const auto file = [](std::string path) { return PlannedFile{"/x/" + path, path, 1, noon, std::nullopt}; };
    EXPECT_TRUE(holdsNoneOfBaseline(std::vector<PlannedFile>{}, baseline));
    EXPECT_TRUE(holdsNoneOfBaseline(std::vector{file("new.txt")}, baseline));
    // One baseline path found is enough for false: new.txt is unknown and old/gone.txt is missing,
    // yet the match on the first key settles it.
    EXPECT_FALSE(holdsNoneOfBaseline(std::vector{file("new.txt"), file("cafe\xCC\x81.txt")}, baseline))
        << "a decomposed spelling of a baseline path is that path";
    EXPECT_FALSE(holdsNoneOfBaseline(std::vector<PlannedFile>{}, TwoWaySync::Baseline{}))
        << "a pair never synchronised has nothing to miss";
}

TEST(SyncSafetyTest, OneWayRecheckLooksAtBothEndsOfReplacesAndRemovals)
{
    const SourceSnapshot planned{10, noon, std::nullopt};
    // Same size and one second newer, which is enough to be stale: the re-check compares times
    // exactly.
    const SourceSnapshot later{10, noon + 1s, std::nullopt};
    const auto line = [&](std::string path, SyncPlan::Action action, bool hasSource, bool hasDestination) {
        SyncPlan::Entry made;
        made.relativePath = path;
        made.action = action;
        made.destinationPath = "/D/" + path;
        if (hasSource) {
            made.sourcePath = "/S/" + path;
            made.sourceSnapshot = planned;
        }
        if (hasDestination)
            made.destinationSnapshot = planned;
        return made;
    };
    const std::vector<SyncPlan::Entry> plan{
        line("new.txt", SyncPlan::Action::create, true, false),
        line("same.txt", SyncPlan::Action::replace, true, true),
        line("edited-there.txt", SyncPlan::Action::replace, true, true),
        line("gone-there.txt", SyncPlan::Action::replace, true, true),
        line("grown-here.txt", SyncPlan::Action::replace, true, true),
        line("extra.txt", SyncPlan::Action::removeFromDestination, false, true),
        line("extra-edited.txt", SyncPlan::Action::removeFromDestination, false, true),
        line("matching.txt", SyncPlan::Action::skip, true, true)};
    const std::map<std::string, SourceSnapshot> sources{{"new.txt", planned},
                                                        {"same.txt", planned},
                                                        {"edited-there.txt", planned},
                                                        {"gone-there.txt", planned},
                                                        {"grown-here.txt", {11, noon, std::nullopt}},
                                                        {"matching.txt", planned}};
    // Keyed by full destination path, while the sources map above is keyed by relative path.
    // gone-there.txt is absent, which makes its replace stale. new.txt and matching.txt are absent
    // too without being reported, since a create expects nothing there and a skip writes nothing.
    const std::map<std::string, SourceSnapshot> destinations{{"/D/same.txt", planned},
                                                             {"/D/edited-there.txt", later},
                                                             {"/D/grown-here.txt", planned},
                                                             {"/D/extra.txt", planned},
                                                             {"/D/extra-edited.txt", later}};
    std::vector<std::string> stale;
    for (const SyncPlan::Entry &found : staleOneWay(plan, sources, destinations))
        stale.push_back(found.relativePath);
    EXPECT_EQ(stale, (std::vector<std::string>{"edited-there.txt", "gone-there.txt", "grown-here.txt",
                                               "extra-edited.txt"}));
}

// One way, a destination file whose source the walk skipped (itself, or a folder above it) is not removed;
// one whose source is simply not there is.
TEST(SyncSafetyTest, OneWayRemovalOfASkippedSourcesCounterpartIsDropped)
{
    // No source path is set, as in the removals plan() makes. keepSkippedSources therefore needs
    // the source root: /S and docs/b.txt give /S/docs/b.txt, which lies under the skipped
    // /S/docs/.
    const auto removal = [](const std::string &relativePath) {
        SyncPlan::Entry made;
        made.relativePath = relativePath;
        made.action = SyncPlan::Action::removeFromDestination;
        made.destinationPath = "/D/" + relativePath;
        return made;
    };
    std::vector<SyncPlan::Entry> plan{removal("a.txt"), removal("docs/b.txt"), removal("extra.txt")};
    // push_back copes with an argument that refers into the vector itself, even if it reallocates,
    // so no separate copy is needed.
    plan.push_back(plan.front());
    plan.back().action = SyncPlan::Action::replace; // a skipped source's other entries are not the rule's

    keepSkippedSources(plan, std::vector{skipped("/S/a.txt"), skipped("/S/docs/")}, "/S");

    std::vector<std::string> left;
    for (const SyncPlan::Entry &entry : plan)
        left.push_back(std::string(toString(entry.action)) + " " + entry.relativePath);
    // The removals of a.txt and docs/b.txt are gone, the rest keeps its order, and the replace of
    // a.txt survives although the same source was skipped.
    EXPECT_EQ(left, (std::vector<std::string>{"removeFromDestination extra.txt", "replace a.txt"}));
}

} // namespace
} // namespace corvane::SyncSafety
