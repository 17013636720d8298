/*
 * Checks which theme icon a file, folder, link or volume gets, both as the placeholder chosen from
 * kind and name and as the result of looking at the local disk. The two tables, and the tests of
 * links and user folders, call the static functions of FileIcon directly and get their answer at
 * once. The tests of live views show a widget and wait for fetchEnded, after which shownIcon and
 * hasFetchedIcon tell whether the fetch brought an icon or the placeholder stands. Each test runs
 * on a fresh fixture with its own QApplication and installed theme, and makes its files in a
 * temporary folder.
 */
#include "Corvane/Widgets/FileIcon.h"
#include "Corvane/Widgets/IconTheme.h"

#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = RemoteEntry::Kind;

// The application is a member, so it exists before the constructor's body installs the theme. argc
// and argv are declared ahead of it because QApplication keeps references to them for its whole
// life.
class IconTest : public ::testing::Test {
protected:
    IconTest() { IconTheme::install(); }

    static QString qpath(const fs::path &path) { return QString::fromStdString(path.string()); }

    int argc = 1;
    char name[16] = "FileIconTests";
    char *argv[2] = {name, nullptr};
    QApplication application{argc, argv};
};

// The theme icon a list of names comes to (what is drawn), or "none".
QString drawnName(const std::optional<QStringList> &names)
{
    // Keeps two failures apart: "none" means there was no list at all, while "null" means there
    // was a list but the theme gave no icon for it.
    if (!names)
        return QStringLiteral("none");
    const QIcon icon = IconTheme::firstOf(*names);
    return icon.isNull() ? QStringLiteral("null") : icon.name();
}

// name becomes the end of the test's name, so it must be unique in the table and made of letters
// and digits; entryName is the file name under test.
struct PlaceholderRow {
    const char *name;
    Kind kind;
    const char *entryName;
    const char *drawn;
};

class FileIconPlaceholderTest : public IconTest, public ::testing::WithParamInterface<PlaceholderRow> {};

TEST_P(FileIconPlaceholderTest, IsChosenByKindAndExtension)
{
    const PlaceholderRow &row = GetParam();
    const QString entryName = QString::fromUtf8(row.entryName);
    // The list of names and the finished icon are checked separately, so that the two functions
    // cannot drift apart.
    EXPECT_EQ(drawnName(FileIcon::placeholderNames(row.kind, entryName)), QString::fromUtf8(row.drawn));
    EXPECT_EQ(FileIcon::placeholder(row.kind, entryName).name(), QString::fromUtf8(row.drawn));
}

// The kind is looked at before the name: "backup.zip" as a directory stays a folder and
// "report.pdf" as `other` stays generic data. For files and links the last extension counts,
// whatever its case, so "site.tar.gz" goes by "gz". A leading dot, as in ".zshrc", or a trailing
// one, as in "name.", gives no extension and so the generic icon.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FileIconPlaceholderTest,
    ::testing::Values(
        PlaceholderRow{"folder", Kind::directory, "Photos", "folder"},
        PlaceholderRow{"folderNamedLikeAnArchive", Kind::directory, "backup.zip", "folder"},
        PlaceholderRow{"other", Kind::other, "socket", "application-x-generic"},
        PlaceholderRow{"otherNamedLikeAPdf", Kind::other, "report.pdf", "application-x-generic"},
        PlaceholderRow{"pdf", Kind::file, "report.pdf", "x-office-document"},
        PlaceholderRow{"pdfInCapitals", Kind::file, "REPORT.PDF", "x-office-document"},
        PlaceholderRow{"png", Kind::file, "photo.png", "image-x-generic"},
        PlaceholderRow{"text", Kind::file, "notes.txt", "text-x-generic"},
        PlaceholderRow{"lastExtensionCounts", Kind::file, "site.tar.gz", "package-x-generic"},
        PlaceholderRow{"unknownExtension", Kind::file, "data.zzqq", "application-x-generic"},
        PlaceholderRow{"noExtension", Kind::file, "Makefile", "application-x-generic"},
        PlaceholderRow{"dotFile", Kind::file, ".zshrc", "application-x-generic"},
        PlaceholderRow{"trailingDot", Kind::file, "name.", "application-x-generic"},
        PlaceholderRow{"linkLikeAFile", Kind::symlink, "song.mp3", "audio-x-generic"},
        PlaceholderRow{"linkWithoutExtension", Kind::symlink, "latest", "application-x-generic"}),
    [](const ::testing::TestParamInfo<PlaceholderRow> &info) { return std::string(info.param.name); });

// make fills an empty folder given to it, and item is the name inside that folder to look up. As
// in the placeholder table, name ends the test's name and must be unique and alphanumeric.
struct LocalRow {
    const char *name;
    std::function<void(const fs::path &folder)> make;
    const char *item;
    const char *drawn; // "none" when the fetch gives nothing
};

class FileIconLocalFetchTest : public IconTest, public ::testing::WithParamInterface<LocalRow> {};

// The content decides, not the name; a pipe is judged without being opened for reading (which would
// block), and a path where nothing is gives nothing.
TEST_P(FileIconLocalFetchTest, FindsTheIconOfWhatIsThere)
{
    const LocalRow &row = GetParam();
    // Each row gets its own folder, so rows can reuse names such as "photo" without meeting each
    // other's files.
    test::TempFolder folder;
    row.make(folder.path());
    EXPECT_EQ(drawnName(FileIcon::localIconNames(qpath(folder / row.item))), QString::fromUtf8(row.drawn));
}

void write(const fs::path &path, std::string_view bytes)
{
    // The length comes from the view, so null bytes in the middle are written too. The stream is a
    // temporary and closes the file before the function returns.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The 16 is needed: without it the view would end at the first null, after the 8 bytes of
// signature, and the "IHDR" part would be lost.
constexpr std::string_view pngStart{"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16};

// The names are chosen to mislead or say nothing, so that a right answer has to come from the
// disk: a PNG called "picture.dat", a folder called "a.pdf", a script without an extension. Links
// are followed to their target. A dangling link still exists as a link and is judged by its own
// name, "gone.pdf", whereas a path with nothing at it gives no list at all.
INSTANTIATE_TEST_SUITE_P(
    Local, FileIconLocalFetchTest,
    ::testing::Values(
        LocalRow{"folder", [](auto &f) { fs::create_directory(f / "sub"); }, "sub", "folder"},
        LocalRow{"folderNamedLikeAFile", [](auto &f) { fs::create_directory(f / "a.pdf"); }, "a.pdf",
                 "folder"},
        LocalRow{"pngUnderAnotherName", [](auto &f) { write(f / "picture.dat", pngStart); }, "picture.dat",
                 "image-x-generic"},
        LocalRow{"pdfByContent", [](auto &f) { write(f / "paper", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"); },
                 "paper", "x-office-document"},
        LocalRow{"plainText", [](auto &f) { write(f / "README", "just some words\n"); }, "README",
                 "text-x-generic"},
        LocalRow{"pipe", [](auto &f) { mkfifo((f / "pipe").c_str(), 0600); }, "pipe",
                 "application-x-generic"},
        LocalRow{"linkToAFolder",
                 [](auto &f) {
                     fs::create_directory(f / "target");
                     fs::create_directory_symlink(f / "target", f / "link");
                 },
                 "link", "folder"},
        LocalRow{"danglingLinkByItsName", [](auto &f) { fs::create_symlink(f / "gone", f / "gone.pdf"); },
                 "gone.pdf", "x-office-document"},
        LocalRow{"missing", [](auto &) {}, "missing.pdf", "none"},
        LocalRow{"scriptWithoutExtension", [](auto &f) { write(f / "run-me", "#!/bin/sh\necho hello\n"); },
                 "run-me", "text-x-script"},
        LocalRow{"pictureWithoutExtension", [](auto &f) { write(f / "photo", pngStart); }, "photo",
                 "image-x-generic"},
        LocalRow{"programWithoutExtension", [](auto &f) { fs::copy_file("/bin/true", f / "tool"); }, "tool",
                 "application-x-executable"},
        LocalRow{"linkToAScript",
                 [](auto &f) {
                     // The link's own name has no extension, so the script icon can only come from
                     // what it points to.
                     write(f / "run.sh", "#!/bin/sh\n");
                     fs::create_symlink(f / "run.sh", f / "latest");
                 },
                 "latest", "text-x-script"}),
    [](const ::testing::TestParamInfo<LocalRow> &info) { return std::string(info.param.name); });

// A symbolic link carries the link mark over its target's icon; a plain file or folder carries none.
TEST_F(IconTest, LinksCarryTheLinkMark)
{
    test::TempFolder folder;
    write(folder / "notes.txt", "words");
    fs::create_directory(folder / "sub");
    fs::create_symlink(folder / "notes.txt", folder / "notes link");
    fs::create_directory_symlink(folder / "sub", folder / "sub link");
    // The target is never made; creating a symbolic link does not require it to exist.
    fs::create_symlink(folder / "gone", folder / "dangling.txt");
    for (const char *link : {"notes link", "sub link", "dangling.txt"}) {
        const auto names = FileIcon::localIconNames(qpath(folder / link));
        // An ASSERT, because the next lines dereference the list, which is empty of any value when
        // nothing was found.
        ASSERT_TRUE(names) << link;
        // The mark has to come last, behind the names for the target; the linkToAFolder row above
        // shows that such a list still draws as its target's icon.
        EXPECT_EQ(names->last(), "emblem-symbolic-link") << link;
        EXPECT_FALSE(IconTheme::firstOf(*names).isNull()) << link;
    }
    for (const char *plain : {"notes.txt", "sub"})
        EXPECT_FALSE(FileIcon::localIconNames(qpath(folder / plain))->contains("emblem-symbolic-link"))
            << plain;
}

// The home folder and the XDG user folders (as user-dirs.dirs names them) get the icons the desktop gives
// them; a folder of the same name elsewhere stays a folder.
TEST_F(IconTest, TheHomeAndUserFoldersGetTheirOwnIcons)
{
    test::TempFolder folder;
    const fs::path home = folder / "home";
    // Both variables are set before the first lookup, and the configuration folder lies outside
    // the home folder, so the real user's folders play no part in the result.
    const test::EnvironmentOverride homeVariable("HOME", home.string());
    const test::EnvironmentOverride config("XDG_CONFIG_HOME", (folder / "config").string());
    fs::create_directories(folder / "config");
    // Documents are pointed at "Papers" on purpose: it must get the documents icon while a folder
    // really called "Documents" stays plain, which shows that this file decides and not the usual
    // names. The temporary stream closes the file before any lookup.
    std::ofstream(folder / "config" / "user-dirs.dirs")
        << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
           "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
           "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n";
    // The empty name stands for the home folder itself; joining it leaves a trailing slash on the
    // path, which the lookup has to accept. "Papers/Downloads" shares its last part with a user
    // folder but not its whole path, so it stays a folder.
    const std::pair<const char *, const char *> folders[] = {{"", "user-home"},
                                                             {"Desktop", "user-desktop"},
                                                             {"Papers", "folder-documents"},
                                                             {"Downloads", "folder-download"},
                                                             {"Music", "folder-music"},
                                                             {"Pictures", "folder-pictures"},
                                                             {"Videos", "folder-videos"},
                                                             {"Templates", "folder-templates"},
                                                             {"Public", "folder-publicshare"},
                                                             {"Documents", "folder"},
                                                             {"Papers/Downloads", "folder"}};
    for (const auto &[name, icon] : folders) {
        fs::create_directories(home / name);
        EXPECT_EQ(drawnName(FileIcon::localIconNames(qpath(home / name))), QString::fromUtf8(icon)) << name;
    }
}

// An entry of kind `other` shows generic data until the fetch finds the folder that is really there; moved
// to a path where nothing is, it keeps that icon until the next fetch ends and then shows the placeholder.
TEST_F(IconTest, LocalFetchReplacesThePlaceholderAndAVanishedPathBringsItBack)
{
    test::TempFolder folder;
    fs::create_directory(folder / "sub");
    FileIcon icon(Kind::other, QStringLiteral("sub"), qpath(folder / "sub"));
    // The spy is connected before show(), so a fetch started by showing cannot end unnoticed.
    QSignalSpy ended(&icon, &FetchedIconView::fetchEnded);
    icon.show();
    // Checked before wait() first runs the event loop, while the placeholder for kind `other` is
    // still what is drawn.
    EXPECT_EQ(icon.shownIcon().name(), QStringLiteral("application-x-generic"));
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(icon.shownIcon().name(), QStringLiteral("folder"));

    // The view is still visible, so the new entry starts a fetch without another show(). Keeping
    // the old icon meanwhile avoids a flash of the placeholder between two entries.
    icon.setEntry(Kind::other, QStringLiteral("gone"), qpath(folder / "gone"));
    EXPECT_EQ(icon.shownIcon().name(), QStringLiteral("folder"))
        << "the previous icon stays until the fetch ends";
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_FALSE(icon.hasFetchedIcon());
    EXPECT_EQ(icon.shownIcon().name(), QStringLiteral("application-x-generic"));
}

TEST_F(IconTest, AnEntryWithoutALocalPathIsNeverFetched)
{
    FileIcon icon(Kind::directory, QStringLiteral("remote"), std::nullopt);
    QSignalSpy ended(&icon, &FetchedIconView::fetchEnded);
    icon.show();
    // wait() returns false only when the full 300 ms pass without the signal. The folder icon
    // below is therefore the placeholder for kind directory.
    EXPECT_FALSE(ended.wait(300));
    EXPECT_EQ(icon.shownIcon().name(), QStringLiteral("folder"));
}

// Leaving the view drops the fetch it started; a view destroyed before its fetch ends is not reached.
TEST_F(IconTest, AFetchOfAViewThatLeftOrWentIsDropped)
{
    test::TempFolder folder;
    fs::create_directory(folder / "sub");
    // The kind is file although a folder is there, so the placeholder would be generic data, and a
    // "folder" icon later proves that a fetch delivered it.
    FileIcon hidden(Kind::file, QStringLiteral("sub"), qpath(folder / "sub"));
    QSignalSpy ended(&hidden, &FetchedIconView::fetchEnded);
    hidden.show();
    // Hidden at once, with no event loop run in between, so the fetch has had no chance to be
    // delivered.
    hidden.hide();
    auto *destroyed = new FileIcon(Kind::file, QStringLiteral("sub"), qpath(folder / "sub"));
    destroyed->show();
    delete destroyed;
    // The wait covers both views: the hidden one must not signal, and the deleted one's fetch gets
    // time to end, where a result delivered to it would touch freed memory.
    EXPECT_FALSE(ended.wait(500));
    EXPECT_FALSE(hidden.hasFetchedIcon());

    hidden.show();
    ASSERT_TRUE(ended.wait(5000)) << "coming into view again fetches again";
    EXPECT_EQ(hidden.shownIcon().name(), QStringLiteral("folder"));
}

TEST_F(IconTest, VolumeShowsTheDiskUntilItsOwnIconAndKeepsItWhenNothingIsMounted)
{
    test::TempFolder folder;
    // The path is never created, so the fetch ends without an icon; fetchEnded is still expected,
    // since it reports the end and not a success.
    VolumeIcon unmounted(qpath(folder / "not-mounted"));
    QSignalSpy ended(&unmounted, &FetchedIconView::fetchEnded);
    unmounted.show();
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_FALSE(unmounted.hasFetchedIcon());
    EXPECT_EQ(unmounted.shownIcon().name(), QStringLiteral("drive-harddisk"));

    // The root volume is always mounted, so this calls the lookup directly and expects a real
    // list; "none" would mean it found nothing.
    EXPECT_EQ(drawnName(VolumeIcon::volumeIconNames(QStringLiteral("/"))), QStringLiteral("drive-harddisk"));
}

TEST_F(IconTest, IconViewsAreHiddenFromAccessibility)
{
    FileIcon file(Kind::file, QStringLiteral("a.txt"), std::nullopt);
    VolumeIcon volume(QStringLiteral("/"));
    // The casts give both pointers one type, which the braced list needs for its element type to
    // be deduced.
    for (QWidget *view : {static_cast<QWidget *>(&file), static_cast<QWidget *>(&volume)}) {
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(view);
        // An ASSERT, since the next line dereferences the interface. Qt keeps ownership of it, so
        // the test does not delete it.
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(element->state().invisible);
    }
}

} // namespace
} // namespace corvane
