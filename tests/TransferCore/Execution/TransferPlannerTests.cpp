// The planner over real folders on the local disk (listed in name order, as a server might list them):
// depth-first in listing order, every entry it leaves out reported with its reason, and a plan returned
// whatever happens.

#include "tests/TransferCore/Execution/ExecutorTestSupport.h"

#include "TransferCore/Execution/TransferPlanner.h"
#include "TransferCore/PathText.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace corvane {

void PrintTo(const SkippedEntry &entry, std::ostream *out)
{
    *out << entry.path << " skipped (" << static_cast<int>(entry.reason.kind) << ")";
}

namespace test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Reason = SkippedEntry::Reason;

class TransferPlannerTest : public testing::Test {
public:
    TransferPlannerTest()
    {
        std::filesystem::create_directory(root);
        service->listingShows = [](std::vector<RemoteEntry> &entries) {
            std::ranges::sort(entries, {}, &RemoteEntry::name);
        };
    }

    std::string path(const std::string &relative) const { return (root / relative).string(); }
    void file(const std::string &relative, std::size_t size = 3)
    {
        writeFile(root / relative, std::string(size, 'x'));
    }
    void folder(const std::string &relative) { std::filesystem::create_directories(root / relative); }

    TransferPlan plan(std::int64_t maxDepth = 64, std::stop_token stop = {})
    {
        return TransferPlanner{service, maxDepth}.plan(root.string(), stop);
    }

    std::vector<std::string> plannedFiles(const TransferPlan &plan) const
    {
        std::vector<std::string> relative;
        for (const PlannedFile &planned : plan.files) {
            EXPECT_EQ(planned.sourcePath, path(planned.relativePath));
            relative.push_back(planned.relativePath);
        }
        return relative;
    }

    TempFolder temp;
    std::filesystem::path root = temp / "root";
    std::shared_ptr<HookedFileService> service = std::make_shared<HookedFileService>();
};

TEST_F(TransferPlannerTest, EmptyFolderGivesAnEmptyPlan)
{
    EXPECT_EQ(plan(), TransferPlan{});
    EXPECT_EQ(plan().totalBytes(), 0);
}

TEST_F(TransferPlannerTest, FilesAndFoldersComeDepthFirstInListingOrder)
{
    file("a", 1);
    folder("b/e");
    file("b/c", 2);
    file("b/e/f", 4);
    file("d", 8);
    setModified(root / "d", 1'500'000'000);
    std::filesystem::permissions(root / "d", std::filesystem::perms(0640));

    const TransferPlan result = plan();

    EXPECT_THAT(plannedFiles(result), ElementsAre("a", "b/c", "b/e/f", "d"));
    EXPECT_THAT(result.directories, ElementsAre("b", "b/e"));
    EXPECT_THAT(result.skipped, IsEmpty());
    EXPECT_EQ(result.files.back(),
              (PlannedFile{path("d"), "d", 8, Date(std::chrono::seconds(1'500'000'000)), 0640}));
    EXPECT_EQ(result.totalBytes(), 15);
}

TEST_F(TransferPlannerTest, FoldersCarryTheTimesTheirListingGave)
{
    folder("b/e");
    setModified(root / "b" / "e", 1'400'000'000);
    setModified(root / "b", 1'300'000'000);

    EXPECT_EQ(plan().directoryDates,
              (std::map<std::string, Date>{{"b", Date(std::chrono::seconds(1'300'000'000))},
                                           {"b/e", Date(std::chrono::seconds(1'400'000'000))}}));
}

TEST_F(TransferPlannerTest, NamesThatCollideAreAllLeftOutEachNamingTheOthers)
{
    file("NOTES.TXT");
    file("Notes.txt");
    file("notes.md");
    file("caf\xC3\xA9");  // é composed
    file("cafe\xCC\x81"); // e and a combining acute accent

    const TransferPlan result = plan();

    EXPECT_THAT(plannedFiles(result), ElementsAre("notes.md"));
    EXPECT_THAT(result.skipped,
                ElementsAre(SkippedEntry{path("NOTES.TXT"), Reason::nameCollision({"Notes.txt"})},
                            SkippedEntry{path("Notes.txt"), Reason::nameCollision({"NOTES.TXT"})},
                            // The same name in two Unicode forms: equal texts, so neither names the other.
                            SkippedEntry{path("cafe\xCC\x81"), Reason::nameCollision({})},
                            SkippedEntry{path("caf\xC3\xA9"), Reason::nameCollision({})}));
}

TEST_F(TransferPlannerTest, LinksOtherKindsAndUnsafeNamesAreLeftOutWithoutLookingInside)
{
    folder("real");
    file("real/inside");
    std::filesystem::create_directory_symlink(root / "real", root / "link");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    file("bad\x01name");

    const TransferPlan result = plan();

    EXPECT_THAT(plannedFiles(result), ElementsAre("real/inside"));
    EXPECT_THAT(result.skipped, ElementsAre(SkippedEntry{path("bad\x01name"),
                                                         Reason::unsafe(UnsafeName::controlCharacter(1))},
                                            SkippedEntry{path("link"), Reason::symlink()},
                                            SkippedEntry{path("pipe"), Reason::unsupportedKind()}));
    EXPECT_THAT(service->calls.startingWith("listDirectory " + path("link")), IsEmpty());
}

TEST_F(TransferPlannerTest, FolderThatCannotBeListedIsOneSkippedEntryAndTheWalkGoesOn)
{
    folder("broken");
    file("broken/readable");
    file("broken/\xFF\xFEnot utf-8");
    file("later");

    const TransferPlan result = plan();

    EXPECT_THAT(plannedFiles(result), ElementsAre("later"));
    EXPECT_THAT(result.directories, ElementsAre("broken"));
    EXPECT_THAT(result.skipped,
                ElementsAre(SkippedEntry{path("broken"),
                                         Reason::unreadable(TransferErrorCategory::unsupportedOperation)}));
}

TEST_F(TransferPlannerTest, RootThatCannotBeListedGivesOneSkippedEntry)
{
    std::filesystem::remove(root);
    EXPECT_EQ(
        plan(),
        (TransferPlan{
            {}, {}, {SkippedEntry{root.string(), Reason::unreadable(TransferErrorCategory::notFound)}}, {}}));
}

TEST_F(TransferPlannerTest, FoldersBelowTheDepthLimitAreNamedButNotListed)
{
    folder("one/two/three");
    file("one/first");
    file("one/two/second");

    const TransferPlan limited = plan(1);
    EXPECT_THAT(plannedFiles(limited), ElementsAre("one/first"));
    EXPECT_THAT(limited.directories, ElementsAre("one", "one/two"));
    EXPECT_THAT(limited.skipped, ElementsAre(SkippedEntry{path("one/two"), Reason::depthLimitReached()}));

    EXPECT_EQ(plan(-1),
              (TransferPlan{{}, {}, {SkippedEntry{root.string(), Reason::depthLimitReached()}}, {}}));
}

TEST_F(TransferPlannerTest, StopLeavesEveryFolderMetAfterwardsUnlisted)
{
    folder("a/deeper");
    folder("b");
    file("c");
    std::stop_source stop;
    service->after = [&](std::string_view call, const std::string &) {
        if (call == "listDirectory")
            stop.request_stop();
    };

    const TransferPlan result = plan(64, stop.get_token());

    EXPECT_THAT(plannedFiles(result), ElementsAre("c")) << "the root's own listing is still used";
    EXPECT_THAT(result.directories, ElementsAre("a", "b"));
    EXPECT_THAT(result.skipped,
                ElementsAre(SkippedEntry{path("a"), Reason::unreadable(TransferErrorCategory::cancelled)},
                            SkippedEntry{path("b"), Reason::unreadable(TransferErrorCategory::cancelled)}));
    EXPECT_EQ(service->calls.startingWith("listDirectory").size(), 1u);
}

TEST_F(TransferPlannerTest, FilesystemRootJoinsWithoutADoubleSlashExceptForRefusedNames)
{
    const auto listing = std::make_shared<HookedFileService>();
    listing->before = [](std::string_view call, const std::string &path) {
        if (call == "listDirectory" && path != "/")
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "not here");
    };
    listing->listingShows = [](std::vector<RemoteEntry> &entries) {
        entries = {RemoteEntry{"x", RemoteEntry::Kind::file, 1, {}, {}},
                   RemoteEntry{"a\x7F", RemoteEntry::Kind::file, 1, {}, {}}};
    };
    const TransferPlan result = TransferPlanner{listing, 64}.plan("/");
    EXPECT_EQ(result.files, (std::vector{PlannedFile{"/x", "x", 1, std::nullopt, std::nullopt}}));
    EXPECT_EQ(result.skipped,
              (std::vector{SkippedEntry{"//a\x7F", Reason::unsafe(UnsafeName::controlCharacter(0x7F))}}));
}

TEST(TransferPlanTotal, UnknownSizeMakesTheTotalUnknownAndLargeSumsAreHeld)
{
    const auto withSizes = [](std::vector<std::optional<std::int64_t>> sizes) {
        TransferPlan plan;
        for (const auto size : sizes)
            plan.files.push_back({"/f", "f", size, std::nullopt, std::nullopt});
        return plan.totalBytes();
    };
    EXPECT_EQ(withSizes({}), 0);
    EXPECT_EQ(withSizes({3, std::nullopt, 4}), std::nullopt);
    EXPECT_EQ(withSizes({std::numeric_limits<std::int64_t>::max(), 1, 1}),
              std::numeric_limits<std::int64_t>::max());
}

TEST(PathText, TakesPathsApartAndPutsThemTogetherAsTexts)
{
    EXPECT_EQ(PathText::folderOf("/srv/www/index.html"), "/srv/www");
    EXPECT_EQ(PathText::folderOf("/srv/www/"), "/srv");
    EXPECT_EQ(PathText::folderOf("/index.html"), "/");
    EXPECT_EQ(PathText::folderOf("index.html"), "");
    EXPECT_EQ(PathText::folderOf("/"), "/");
    EXPECT_EQ(PathText::lastComponent("/srv/www/"), "www");
    EXPECT_EQ(PathText::join("/srv/www", "report 2.pdf"), "/srv/www/report 2.pdf");
    EXPECT_EQ(PathText::join("/", "x"), "/x");
}

} // namespace
} // namespace test
} // namespace corvane
