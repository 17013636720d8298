// The listing parser on listings captured from the test servers (tests/fixtures/ftp/README.md): every line
// is read, and the quirks of each server come out right.

#include "FTPAdapter/ListingParser.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace corvane {
namespace {

using Kind = RemoteEntry::Kind;

// Shortly after the captures were made (the MLSD capture's times): the year of LIST dates without one.
const Date capturedAt{std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} + std::chrono::hours{15}};

// Fixes the listing time so that the function fits the one-argument pointer `parseCapture` takes;
// `parseMLSD` fits it as it is.
FTPListing parseListCapture(std::string_view body)
{
    return ListingParser::parseLIST(body, capturedAt);
}

// Reads a capture, parses it and returns its entries by name, checking on the way that no line was
// unreadable. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
std::map<std::string, RemoteEntry> parseCapture(const char *file, FTPListing (*parse)(std::string_view))
{
    const auto path = test::fixturePath(std::string("ftp/") + file);
    std::ifstream in(path, std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as an empty body, so this also catches a missing capture.
    EXPECT_FALSE(body.empty()) << "missing capture " << path;
    const FTPListing listing = parse(body);
    EXPECT_EQ(listing.unreadable, 0);
    std::map<std::string, RemoteEntry> byName;
    for (const auto &entry : listing.entries)
        byName[entry.name] = entry;
    // A repeated name would overwrite its earlier entry and show up here as fewer than 14.
    EXPECT_EQ(byName.size(), 14u);
    return byName;
}

struct Capture {
    const char *name;
    const char *file;
};

class ListCaptureTest : public testing::TestWithParam<Capture> {};

TEST_P(ListCaptureTest, ReadsUnixLines)
{
    // Not const, because `operator[]` inserts a default entry for an absent name; the expectations
    // on its fields then fail.
    auto entries = parseCapture(GetParam().file, parseListCapture);
    EXPECT_EQ(entries["plain.txt"].size, 6);
    EXPECT_EQ(entries["with  two spaces .txt"].size, 1);
    EXPECT_EQ(entries["a -> b.txt"].kind, Kind::file) << "an arrow in a file's name stays in it";
    EXPECT_EQ(entries["caf\xC3\xA9.txt"].size, 3);
    EXPECT_EQ(entries["empty"].size, 0);
    // Larger than 32 bits can hold, so the size must stay 64-bit all the way through.
    EXPECT_EQ(entries["sparse-5GB.bin"].size, 5000000000);
    EXPECT_EQ(entries["old.txt"].size, 3) << "a date with a year in place of the time";
    EXPECT_EQ(entries["link"].kind, Kind::symlink);
    EXPECT_EQ(entries["Sub Folder"].kind, Kind::directory);
    EXPECT_FALSE(entries["Sub Folder"].size);
    // The set-ID and sticky bits themselves are dropped: this is 0755, not 04755.
    EXPECT_EQ(entries["suid-exec"].permissions, 0755) << "s: set-user-ID with execute";
    EXPECT_EQ(entries["suid-noexec"].permissions, 0644) << "S: set-user-ID without execute";
    EXPECT_EQ(entries["sgid-noexec"].permissions, 0604) << "S in the group's place";
    EXPECT_EQ(entries["sticky-open"].permissions, 0777) << "t: sticky with execute";
    EXPECT_EQ(entries["sticky-closed"].permissions, 0770) << "T: sticky without execute";
}

// LIST gives the times that MLSD gives for the same files, to the minute, and to the day for a file whose
// date is listed with its year.
TEST_P(ListCaptureTest, GivesTheTimesOfMlsdAsListed)
{
    using namespace std::chrono;
    const auto listed = parseCapture(GetParam().file, parseListCapture);
    const auto facts = parseCapture("pyftpdlib-mlsd.txt", ListingParser::parseMLSD);
    // Both captures hold 14 distinct names, so finding each listed name among the facts proves the
    // two sets equal.
    for (const auto &[name, entry] : listed) {
        const auto fact = facts.find(name);
        ASSERT_NE(fact, facts.end()) << name;
        ASSERT_TRUE(entry.modifiedAt && fact->second.modifiedAt) << name;
        // Cuts the MLSD time down to what LIST can show: 2001-02-03 04:05:06 for "old.txt" becomes
        // midnight of that day, and the other times lose their seconds.
        const Date expected = name == "old.txt" ? Date{floor<days>(*fact->second.modifiedAt)}
                                                : Date{floor<minutes>(*fact->second.modifiedAt)};
        EXPECT_EQ(*entry.modifiedAt, expected) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, ListCaptureTest,
                         testing::Values(Capture{"vsftpd", "vsftpd-list.txt"},
                                         Capture{"pyftpdlib", "pyftpdlib-list.txt"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MlsdCaptureTest, ReadsFactsOfPyftpdlib)
{
    using namespace std::chrono;
    auto entries = parseCapture("pyftpdlib-mlsd.txt", ListingParser::parseMLSD);
    EXPECT_EQ(entries["sparse-5GB.bin"].size, 5000000000);
    EXPECT_EQ(entries["Sub Folder"].kind, Kind::directory);
    // The LIST captures show the same name as a symlink, so the kind of an entry depends on the
    // command that listed it.
    EXPECT_EQ(entries["link"].kind, Kind::file) << "pyftpdlib lists what a link points to";
    EXPECT_EQ(entries["a -> b.txt"].kind, Kind::file);
    EXPECT_EQ(entries["old.txt"].modifiedAt, Date{sys_days{2001y / 2 / 3} + 4h + 5min + 6s});
    // Permissions stay empty for entries read from this MLSD capture, so code using them cannot
    // count on a mode being there.
    for (const auto &[name, entry] : entries)
        EXPECT_FALSE(entry.permissions) << name;
}

} // namespace
} // namespace corvane
