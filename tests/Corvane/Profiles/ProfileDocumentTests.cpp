// The exported document: its bytes land unchanged as the whole file, a failed write leaves the old file
// whole and says why, and the save panel suggests its name and writes only what the user chose.

#include "Corvane/Profiles/ProfileDocument.h"

#include "tests/Corvane/Profiles/ProfilesTestSupport.h"

#include <QFileDialog>
#include <QWidget>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct WriteCase {
    const char *name;
    // May hold any bytes, NUL included, so a row with a NUL has to give its length.
    QByteArray data;
};

class ProfileDocumentWriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileDocumentWriteTest, WritesItsBytesAsTheWholeFile)
{
    test::TempFolder folder;
    const fs::path path = folder / "out.json";
    // All rows are far shorter than these 5000 bytes, so a write that did not cut the old contents
    // off would leave a tail of "o" and fail the comparison.
    std::ofstream(path) << std::string(5000, 'o'); // a longer file before it
    // An empty optional means success; otherwise it holds the reason for the failure.
    EXPECT_EQ(ProfileDocument(GetParam().data).write(QString::fromStdString(path.string())), std::nullopt);
    EXPECT_EQ(test::readFile(path), GetParam().data.toStdString());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
        << "no temporary file is left beside it";
}

// In the last row "a", NUL, "b", CR and LF make 5 bytes. Without the explicit length the array
// would end at the NUL and hold only "a". CR and LF would show a write in text mode that changes
// line ends.
INSTANTIATE_TEST_SUITE_P(Bytes, ProfileDocumentWriteTest,
                         testing::Values(WriteCase{"Empty", {}},
                                         WriteCase{"Json", "{\n  \"schemaVersion\" : 1\n}"},
                                         WriteCase{"NulAndCarriageReturns", QByteArray("a\0b\r\n", 5)}),
                         [](const auto &info) { return std::string(info.param.name); });

// Belongs to the same suite, so it runs for the same three rows, this time with the document's own
// reader instead of the test's.
TEST_P(ProfileDocumentWriteTest, ReadsBackWhatItWrote)
{
    test::TempFolder folder;
    const QString path = QString::fromStdString((folder / "round.json").string());
    ASSERT_EQ(ProfileDocument(GetParam().data).write(path), std::nullopt);
    EXPECT_EQ(ProfileDocument::read(path).data(), GetParam().data);
}

TEST(ProfileDocumentTest, ReadingAnythingButARegularFileGivesAnEmptyDocument)
{
    test::TempFolder folder;
    fs::create_directory(folder / "folder");
    // Nothing writes to this FIFO, so a plain blocking open for reading would wait forever and the
    // test would hang instead of failing.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_symlink(folder / "missing", folder / "dangling");
    std::ofstream(folder / "locked") << "secret";
    fs::permissions(folder / "locked", fs::perms::none);
    for (const char *name : {"folder", "pipe", "dangling", "missing", "locked"}) {
        // A root user reads the locked file all the same; what it holds is then its regular contents.
        const QByteArray expected = std::string(name) == "locked" && geteuid() == 0 ? "secret" : "";
        EXPECT_EQ(ProfileDocument::read(QString::fromStdString((folder / name).string())).data(), expected)
            << name;
    }
    std::ofstream(folder / "linked.json") << "{}";
    fs::create_symlink(folder / "linked.json", folder / "link");
    EXPECT_EQ(ProfileDocument::read(QString::fromStdString((folder / "link").string())).data(), "{}")
        << "a link to a file reads the file";
}

TEST(ProfileDocumentTest, AWriteThatCannotHappenSaysWhyAndLeavesTheOldFile)
{
    test::TempFolder folder;
    // The parent folder does not exist, and the write must report that instead of creating it.
    EXPECT_NE(ProfileDocument("{}").write(QString::fromStdString((folder / "missing" / "out.json").string())),
              std::nullopt);
    // A folder in the file's place cannot be replaced by a file.
    fs::create_directory(folder / "taken.json");
    EXPECT_NE(ProfileDocument("{}").write(QString::fromStdString((folder / "taken.json").string())),
              std::nullopt);
    EXPECT_TRUE(fs::is_directory(folder / "taken.json"));
}

TEST(ProfileDocumentTest, ThePanelSuggestsTheNameAndWritesWhereTheUserChose)
{
    test::TestApplication application;
    test::TempFolder folder;
    QWidget parent;
    // Collects the outcomes of both panels, so a report from the cancelled one would stand first
    // in the list.
    std::vector<std::optional<QString>> outcomes;
    const auto record = [&](std::optional<QString> failure) { outcomes.push_back(failure); };

    QFileDialog *cancelled =
        ProfileDocument("ignored").offer(&parent, ProfileDocument::serverExport(), record);
    EXPECT_EQ(cancelled->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(cancelled->nameFilters(), QStringList{"JSON (*.json)"});
    // Only the part after the last slash is compared, because the folder the panel starts in
    // depends on the machine.
    EXPECT_EQ(cancelled->selectedFiles().value(0).section('/', -1), "Corvane servers.json");
    cancelled->reject();

    const fs::path chosen = folder / "servers.json";
    QFileDialog *panel = ProfileDocument("[1]").offer(&parent, ProfileDocument::serverExport(), record);
    panel->selectFile(QString::fromStdString(chosen.string()));
    // QFileDialog declares accept() protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(panel, "accept");
    // The outcome may arrive after accept() returns, so the file is read only once an outcome has
    // been recorded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes, std::vector<std::optional<QString>>{std::nullopt})
        << "the cancelled panel says nothing";
    EXPECT_EQ(test::readFile(chosen), "[1]");
}

} // namespace
} // namespace corvane
