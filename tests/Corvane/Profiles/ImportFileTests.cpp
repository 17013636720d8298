// What an import reads from what the chosen path names: the bytes of a regular file up to the import limit,
// the importer's too-large text for a bigger one (unread), and "That file could not be read." for anything
// else, a FIFO without a writer included, which must not hold the call.

#include "Corvane/Profiles/ImportFile.h"

#include "TransferCore/Profiles/ProfileImporter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace corvane {
namespace {

namespace fs = std::filesystem;

const QString unreadable = "That file could not be read.";

void writeFile(const fs::path &path, std::size_t bytes, char fill = 'x')
{
    std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
}

struct ReadCase {
    const char *name;
    // Makes what the path names in the folder and returns the path.
    std::function<fs::path(const fs::path &folder)> make;
    // The bytes read, or else the text given.
    std::variant<std::size_t, QString> expected;
};

class ImportFileTest : public testing::TestWithParam<ReadCase> {
protected:
    test::TempFolder folder;
};

TEST_P(ImportFileTest, ReadsOnlyARegularFileThatFits)
{
    const ReadCase &row = GetParam();
    const fs::path path = row.make(folder.path());
    const auto result = ImportFile::read(path);
    // A FIFO that was opened for reading after all is released by a writer, so a failure cannot hang.
    if (fs::is_fifo(path))
        ::close(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (const auto *bytes = std::get_if<std::size_t>(&row.expected)) {
        ASSERT_TRUE(std::holds_alternative<QByteArray>(result)) << std::get<QString>(result).toStdString();
        EXPECT_EQ(std::get<QByteArray>(result).size(), static_cast<qsizetype>(*bytes));
    } else {
        ASSERT_TRUE(std::holds_alternative<QString>(result));
        EXPECT_EQ(std::get<QString>(result).toStdString(), std::get<QString>(row.expected).toStdString());
    }
}

const std::size_t limit = ProfileImporter::maxFileBytes;

INSTANTIATE_TEST_SUITE_P(
    Paths, ImportFileTest,
    testing::Values(
        ReadCase{"SmallFile",
                 [](const fs::path &folder) {
                     writeFile(folder / "servers.json", 734);
                     return folder / "servers.json";
                 },
                 std::size_t{734}},
        ReadCase{"EmptyFile",
                 [](const fs::path &folder) {
                     writeFile(folder / "empty", 0);
                     return folder / "empty";
                 },
                 std::size_t{0}},
        ReadCase{"ExactlyTheLimit",
                 [](const fs::path &folder) {
                     writeFile(folder / "full.json", limit);
                     return folder / "full.json";
                 },
                 limit},
        ReadCase{"OneByteOverTheLimit",
                 [](const fs::path &folder) {
                     writeFile(folder / "over.json", limit + 1);
                     return folder / "over.json";
                 },
                 QString("That file is 1000001 bytes, which is larger than a profile list should ever be.")},
        // A sparse 2 MB file: refused by its size, so none of it is read.
        ReadCase{"TwoMegabytes",
                 [](const fs::path &folder) {
                     fs::path path = folder / "big.xml";
                     writeFile(path, 0);
                     fs::resize_file(path, 2'000'000);
                     return path;
                 },
                 QString("That file is 2000000 bytes, which is larger than a profile list should ever be.")},
        ReadCase{"LinkToAFile",
                 [](const fs::path &folder) {
                     writeFile(folder / "target.duck", 12);
                     fs::create_symlink(folder / "target.duck", folder / "link.duck");
                     return folder / "link.duck";
                 },
                 std::size_t{12}},
        ReadCase{"DanglingLink",
                 [](const fs::path &folder) {
                     fs::create_symlink(folder / "gone", folder / "dangling");
                     return folder / "dangling";
                 },
                 unreadable},
        ReadCase{"Missing", [](const fs::path &folder) { return folder / "missing.json"; }, unreadable},
        ReadCase{"Folder",
                 [](const fs::path &folder) {
                     fs::create_directory(folder / "servers");
                     return folder / "servers";
                 },
                 unreadable},
        ReadCase{"FifoWithoutAWriter",
                 [](const fs::path &folder) {
                     EXPECT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
                     return folder / "pipe";
                 },
                 unreadable},
        ReadCase{"EndlessDevice", [](const fs::path &) { return fs::path("/dev/zero"); }, unreadable}),
    [](const auto &info) { return std::string(info.param.name); });

// Read permission is no obstacle to root, so this one only runs for an ordinary user.
TEST(ImportFileUnreadableTest, AFileThisUserMayNotReadIsUnreadable)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    test::TempFolder folder;
    writeFile(folder / "secret.json", 10);
    fs::permissions(folder / "secret.json", fs::perms::none);
    const auto result = ImportFile::read(folder / "secret.json");
    ASSERT_TRUE(std::holds_alternative<QString>(result));
    EXPECT_EQ(std::get<QString>(result), unreadable);
}

} // namespace
} // namespace corvane
