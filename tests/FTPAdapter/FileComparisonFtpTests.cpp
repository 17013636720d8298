// The byte comparison through the FTP file service on the test vsftpd, against `cmp` on the files it serves.

#include "FTPAdapter/FTPSession.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/FileTools/FileComparison.h"
#include "TransferCore/Uuid.h"
#include "tests/FTPAdapter/FTPTestAccount.h"
#include "tests/TransferCore/FileTools/CmpTool.h"
#include "tests/support/ArchiveFixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Verdict = FileComparison::Verdict;

// The expected result comes from running `cmp` on the same two files, reached through their local
// paths, so the comparison is not measured against itself.
TEST(FileComparisonFtpTest, FindsWhatCmpFindsOnTheServer)
{
    CORVANE_REQUIRE_FTP_ACCOUNT(account);
    const auto session = FTPSession::create(account.plainEndpoint,
                                            FTPCredentials{account.user, account.password, std::nullopt});
    // A random name keeps runs that share the server, or leftovers of an earlier one, from meeting
    // in the same folder.
    const std::string folder = "/compare-" + Uuid::random().toString();
    // Made directly on disk: `folder` is the path the server shows, and with `account.root` in
    // front it is the same folder on this machine.
    fs::create_directory(account.root + folder);
    const test::TempFolder local;
    LocalFileService disk;

    const std::string contents = test::randomBytes(700'003, 11);
    std::string changed = contents;
    // Flipping one bit guarantees a different byte. Offset 654,321 lies beyond twice the 262,144
    // passed to compareBytes (524,288), so a comparison that stopped early would miss it.
    changed[654'321] ^= 0x10;
    const std::pair<std::string, std::string> pairs[] = {{contents, contents}, {contents, changed}, {"", ""}};
    for (std::size_t index = 0; index < std::size(pairs); ++index) {
        const std::string name = "/pair-" + std::to_string(index);
        test::writeFile(local.path().string() + name, pairs[index].first);
        test::writeFile(account.root + folder + name, pairs[index].second);
        const auto expected = test::cmpOffset(local.path().string() + name, account.root + folder + name);
        const Verdict verdict = FileComparison::compareBytes(
            folder + name, *session, local.path().string() + name, disk, 262'144, {}, {});
        // An empty `expected` means that `cmp` found no difference, which also holds for the pair
        // of empty files.
        EXPECT_EQ(verdict, expected ? Verdict::firstDifference(*expected)
                                    : Verdict::identical(FileComparison::Method::bytes))
            << name;
    }
    // The server refuses a missing file only once its transfer is asked for, at the first read.
    EXPECT_EQ(FileComparison::compareBytes(folder + "/missing", *session, local.path().string() + "/pair-0",
                                           disk, 262'144, {}, {}),
              Verdict::notCompared("one of the files stopped being readable partway through"));
    // Still reached after a failed EXPECT, since those do not end the test.
    fs::remove_all(account.root + folder);
}

} // namespace
} // namespace corvane
