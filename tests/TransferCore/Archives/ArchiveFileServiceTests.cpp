/*
 * Tests browsing and reading archives through the same calls as a remote file service, with paths
 * of the form archive!/inner. One fixture packs a real zip with the zip tool and checks listings,
 * dates, offsets and refusals against it. The other tests put a scripted backing behind the
 * service, which allows entry lists and failures that are hard to get from a real archiver.
 * Reading goes through a working folder that the backing fills, and the tests follow that folder
 * until it is gone.
 */
#include "TransferCore/Archives/ArchiveFileService.h"
#include "TransferCore/Archives/ZipArchive.h"
#include "TransferCore/TransferError.h"

#include "tests/support/ArchiveFixtures.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Marks folders with a slash, so a file and a folder of the same name stay distinct in the
// expected lists.
std::vector<std::string> namesOf(const std::vector<RemoteEntry> &entries)
{
    std::vector<std::string> names;
    for (const auto &entry : entries)
        names.push_back(entry.name + (entry.kind == RemoteEntry::Kind::directory ? "/" : ""));
    return names;
}

// "YYYY-MM-DD HH:MM:SS" in UTC as a date.
Date utc(const std::string &text)
{
    // Zeroed first because strptime sets only the fields its format names and leaves the others as
    // they were.
    std::tm fields{};
    ::strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &fields);
    // timegm reads the fields as UTC. mktime would apply the machine's time zone and shift the
    // expected dates.
    return dateFromWholeSecondsSince1970(::timegm(&fields));
}

std::string readAll(ByteReader &reader)
{
    std::string all;
    // Reads 7 bytes at a time so that even short entries take several reads: full chunks split 29
    // bytes into four sevens and a one. An empty chunk marks the end.
    for (Bytes chunk = reader.read(7, {}); !chunk.empty(); chunk = reader.read(7, {}))
        all.append(chunk.begin(), chunk.end());
    return all;
}

// A backing with a given list of entries; extract writes the key's own name as its content, or fails as told,
// and remembers the folder it was given.
class ListedBacking final : public ArchiveBacking {
public:
    explicit ListedBacking(std::vector<ArchiveBackingEntry> listed, std::string *folderSeen = nullptr)
        : listed_(std::move(listed)), folderSeen_(folderSeen)
    {}

    std::vector<ArchiveBackingEntry> entries() override { return listed_; }

    void extract(const std::string &key, const std::string &folder, std::stop_token stop) override
    {
        // Noted before anything can throw, so a test can look for the folder after a failed
        // extraction as well.
        if (folderSeen_)
            *folderSeen_ = folder;
        throwIfStopRequested(stop);
        // The key "broken" stands for an entry that the archive tool cannot restore.
        if (key == "broken")
            throw ZipArchive::Failure::io("broken did not survive extraction intact");
        test::writeFile(fs::path(folder) / key, key + " contents");
    }

private:
    std::vector<ArchiveBackingEntry> listed_;
    // Not owned and may be null. The string it points to has to outlive the service that holds
    // this backing.
    std::string *folderSeen_;
};

class ZipArchiveBrowsing : public testing::Test {
protected:
    void SetUp() override
    {
        test::writeFile(folder / "tree/docs/readme.txt", "read me first, then the rest\n");
        test::writeFile(folder / "tree/file10", "ten");
        test::writeFile(folder / "tree/file9", "nine");
        test::writeFile(folder / "tree/Alpha.txt", "alpha");
        fs::create_directories(folder / "tree/zeta folder");
        // Dates are set after all files are written, since writing would change them again. The
        // odd second, 11, cannot be held by a DOS time, which counts in twos, so reading it back
        // proves that the extended timestamp was used.
        test::runIn(folder / "tree", {"touch", "-d", "2019-06-07 08:09:11 UTC", "docs/readme.txt"});
        test::runIn(folder / "tree", {"touch", "-d", "2018-01-02 03:04:06 UTC", "zeta folder"});
        // Packed from inside the tree so that entry names are relative to it, and written one
        // level up so that the archive does not take itself in.
        test::runIn(folder / "tree", {"zip", "-q", "-r", "../x.zip", "."});
        archive = (folder / "x.zip").string();
        service = ArchiveFileService::openZip(archive);
    }

    test::TempFolder folder;
    std::string archive;
    std::shared_ptr<ArchiveFileService> service;
};

TEST_F(ZipArchiveBrowsing, ListsFoldersFirstInTheNaturalOrder)
{
    EXPECT_EQ(service->homeDirectory({}), archive + "!/");
    // The root has no entry of its own in the zip, so it is named after the archive file and has
    // neither size nor date.
    EXPECT_EQ(service->stat(archive + "!/", {}),
              (RemoteEntry{"x.zip", RemoteEntry::Kind::directory, std::nullopt, std::nullopt, std::nullopt}));
    // Digits are compared as numbers, so file9 comes before file10. Compared character by
    // character, the 1 would put file10 first.
    EXPECT_EQ(namesOf(service->listDirectory(archive + "!/", {})),
              (std::vector<std::string>{"docs/", "zeta folder/", "Alpha.txt", "file9", "file10"}));
    // A closing slash on a folder path makes no difference.
    EXPECT_EQ(service->listDirectory(archive + "!/docs/", {}),
              service->listDirectory(archive + "!/docs", {}));
    EXPECT_EQ(
        service->stat(archive + "!/docs/readme.txt", {}),
        (RemoteEntry{"readme.txt", RemoteEntry::Kind::file, 29, utc("2019-06-07 08:09:11"), std::nullopt}));
    EXPECT_EQ(service->stat(archive + "!/zeta folder", {}).modifiedAt, utc("2018-01-02 03:04:06"));
    EXPECT_TRUE(service->listDirectory(archive + "!/zeta folder", {}).empty());
    EXPECT_EQ(service->listDirectoryLenient(archive + "!/", {}).unreadable, 0);
    EXPECT_TRUE(service->capabilities().supports(Capability::read));
    EXPECT_FALSE(service->capabilities().supports(Capability::write));
    EXPECT_FALSE(service->capabilities().supports(Capability::serverChecksum));
}

// Without the extended timestamp field (zip -X) an entry's date is its DOS date and time, in local time and
// to two seconds, as the archiver wrote it.
TEST_F(ZipArchiveBrowsing, DosDatesStandInWithoutTheExtendedTimestamp)
{
    // An even second this time, because a DOS time would lose an odd one. The tool writes local
    // time and the service reads it as local time in the same zone, so the result equals the UTC
    // date whatever that zone is.
    test::runIn(folder / "tree", {"touch", "-d", "2019-06-07 08:09:10 UTC", "docs/readme.txt"});
    test::runIn(folder / "tree", {"zip", "-q", "-r", "-X", "../dos.zip", "."});
    const auto dos = ArchiveFileService::openZip((folder / "dos.zip").string());
    EXPECT_EQ(dos->stat((folder / "dos.zip").string() + "!/docs/readme.txt", {}).modifiedAt,
              utc("2019-06-07 08:09:10"));
}

TEST_F(ZipArchiveBrowsing, ReadsAnEntryFromAnOffset)
{
    auto reader = service->openReader(archive + "!/docs/readme.txt", 0, {});
    EXPECT_EQ(readAll(*reader), "read me first, then the rest\n");
    reader->close();
    // Skips the ten bytes of "read me fi", so the text goes on with "rst".
    auto fromTen = service->openReader(archive + "!/docs/readme.txt", 10, {});
    EXPECT_EQ(readAll(*fromTen), "rst, then the rest\n"); // the eleventh byte on
}

TEST_F(ZipArchiveBrowsing, RefusesWritesAndPathsOutsideTheArchive)
{
    // An entry that exists, so the write refusals below cannot be explained by a missing name.
    const std::string inside = archive + "!/file9";
    // Reduces any call to one line with category and message, or "no error" if it succeeds, so
    // that a missing refusal fails the comparison in readable form.
    const auto message = [](auto &&call) {
        const auto error = test::caught<TransferError>(call);
        return error ? std::string(toString(error->category())) + ": " + error->message() : "no error";
    };
    const std::string tail = " an archive. Unpack it, change what you need, and pack it again.";
    EXPECT_EQ(message([&] { service->makeDirectory(inside, {}); }),
              "unsupportedOperation: Corvane cannot create folders in" + tail);
    EXPECT_EQ(message([&] { service->remove(inside, {}); }),
              "unsupportedOperation: Corvane cannot delete from" + tail);
    EXPECT_EQ(message([&] { service->rename(inside, inside + "x", {}); }),
              "unsupportedOperation: Corvane cannot rename anything in" + tail);
    EXPECT_EQ(message([&] { service->openWriter(inside, 0, {}); }),
              "unsupportedOperation: Corvane cannot write into" + tail);
    EXPECT_EQ(message([&] { service->openWriterWithSize(inside, 0, 3, {}); }),
              "unsupportedOperation: Corvane cannot write into" + tail);
    EXPECT_EQ(message([&] { service->stat("/other.zip!/file9", {}); }),
              "notFound: /other.zip!/file9 is not inside this archive");
    // No inner.zip exists in this archive, yet the answer is not "notFound": the second archive
    // marker is recognised before the entry is looked up.
    EXPECT_EQ(
        message([&] { service->stat(archive + "!/inner.zip!/a", {}); }),
        "unsupportedOperation: an archive inside an archive cannot be opened directly; copy it out first");
    EXPECT_EQ(message([&] { service->listDirectory(inside, {}); }),
              "notFound: " + inside + " is not a folder in this archive");
    EXPECT_EQ(message([&] { service->stat(inside + "x", {}); }),
              "notFound: " + inside + "x is not in this archive");
    // The reverse of the folder check above: docs exists but is a folder, and the message says so
    // instead of calling it missing.
    EXPECT_EQ(message([&] { service->openReader(archive + "!/docs", 0, {}); }),
              "notFound: " + archive + "!/docs is not a file in this archive");
}

TEST(ZipArchiveOpening, RefusesAHostileArchiveBeforeShowingIt)
{
    const test::TempFolder folder;
    // The names are checked while the archive opens, so the caller gets no service from which the
    // bad entry could be listed.
    EXPECT_EQ(test::caught<ZipArchive::Failure>(
                  [&] { ArchiveFileService::openZip(test::craftedZip(folder.path(), "zipSlip")); }),
              ZipArchive::Failure::unsafeEntry("../evil.txt", R"(contains the name "." or "..")"));
    // Cuts at the "!/" marker into the archive's path and the path inside. An empty second part
    // means the root of the archive, while a location with no marker gives no result at all.
    EXPECT_EQ(ArchiveFileService::splitLocation("/a/b.zip!/docs/x"),
              (std::pair<std::string, std::string>{"/a/b.zip", "docs/x"}));
    EXPECT_EQ(ArchiveFileService::splitLocation("/a/b.zip!/"),
              (std::pair<std::string, std::string>{"/a/b.zip", ""}));
    EXPECT_EQ(ArchiveFileService::splitLocation("/a/b.zip"), std::nullopt);
}

TEST(ArchiveTree, BuildsFoldersFromNamesAndKeepsDuplicates)
{
    // docs is not listed itself and has to be derived from docs/readme.txt. The name both is a
    // file and also the parent of another entry, and the bare "/" must add nothing.
    ArchiveFileService service(
        "/x/a.zip", std::make_unique<ListedBacking>(std::vector<ArchiveBackingEntry>{{"docs/readme.txt", 5},
                                                                                     {"empty/", std::nullopt},
                                                                                     {"both", 1},
                                                                                     {"both/inside", 2},
                                                                                     {"twice", 3},
                                                                                     {"twice", 4},
                                                                                     {"odd!name", 6},
                                                                                     {"/", std::nullopt}}));
    EXPECT_EQ(namesOf(service.listDirectory("/x/a.zip!/", {})),
              (std::vector<std::string>{"both/", "docs/", "empty/", "both", "odd!name", "twice", "twice"}));
    // With a file and a folder of the same name, the path leads to the folder, although the
    // listing shows both.
    EXPECT_EQ(service.stat("/x/a.zip!/both", {}).kind, RemoteEntry::Kind::directory);
    // Both duplicates are listed, but a path can reach only one of them, and the later entry wins:
    // size 4, not 3.
    EXPECT_EQ(service.stat("/x/a.zip!/twice", {}).size, 4);
    EXPECT_TRUE(service.listDirectory("/x/a.zip!/empty/", {}).empty());
    // An exclamation mark in a name does not keep the entry out of the listing, but a path
    // containing it is refused.
    EXPECT_TRUE(test::caught<TransferError>([&] { service.stat("/x/a.zip!/odd!name", {}); }));

    ArchiveFileService nothing("/x/none.zip",
                               std::make_unique<ListedBacking>(std::vector<ArchiveBackingEntry>{}));
    EXPECT_TRUE(nothing.listDirectory("/x/none.zip!/", {}).empty());
}

TEST(ArchiveReading, LeavesNoWorkingFolderAfterAnyWayOut)
{
    std::string seen;
    // The sizes are only claims by the backing, which writes a few bytes whatever they say. That
    // lets the limit be tested at its exact edge without huge files: the limit itself is accepted
    // and one byte more is not.
    ArchiveFileService service("/x/a.zip", std::make_unique<ListedBacking>(
                                               std::vector<ArchiveBackingEntry>{
                                                   {"limit", ArchiveFileService::largestReadableEntry},
                                                   {"over", ArchiveFileService::largestReadableEntry + 1},
                                                   {"unsized", std::nullopt},
                                                   {"broken", 1}},
                                               &seen));

    auto closed = service.openReader("/x/a.zip!/limit", 0, {});
    EXPECT_EQ(readAll(*closed), "limit contents");
    // The reader still needs the extracted file after the last byte has been read, so the folder
    // goes with close() and not with the end of the data.
    EXPECT_TRUE(fs::exists(seen));
    closed->close();
    EXPECT_FALSE(fs::exists(seen));

    // Destroying the reader has to clean up just as close() does, since callers that leave through
    // an exception may not reach close(). An entry of unknown size is let through the size check.
    service.openReader("/x/a.zip!/unsized", 0, {}).reset(); // dropped without close
    EXPECT_FALSE(fs::exists(seen));

    // No reader is returned here, so openReader itself has to remove the folder before the error
    // leaves it. The archive error arrives as a transfer error with its message unchanged.
    const auto broken = test::caught<TransferError>([&] { service.openReader("/x/a.zip!/broken", 0, {}); });
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->category(), TransferErrorCategory::localFilesystem);
    EXPECT_EQ(broken->message(), "broken did not survive extraction intact");
    EXPECT_FALSE(fs::exists(seen));

    std::stop_source stop;
    // Stopped before the call, so the outcome does not depend on timing.
    stop.request_stop();
    const auto stopped =
        test::caught<TransferError>([&] { service.openReader("/x/a.zip!/unsized", 0, stop.get_token()); });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->category(), TransferErrorCategory::cancelled);
    EXPECT_FALSE(fs::exists(seen));

    // Emptied because the earlier reads left a path in it. If it stays empty, extract was not
    // called, which shows that the size is checked before any work is done.
    seen.clear();
    const auto over = test::caught<TransferError>([&] { service.openReader("/x/a.zip!/over", 0, {}); });
    ASSERT_TRUE(over);
    EXPECT_EQ(over->message(),
              "over is too large to read out of an archive in one piece; unpack the archive instead");
    EXPECT_TRUE(seen.empty()) << "nothing extracted";
}

} // namespace
} // namespace corvane
