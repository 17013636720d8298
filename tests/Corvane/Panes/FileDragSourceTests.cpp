// The two ends of dragging files: what a drag out of a pane carries and how it looks, and how a drop's
// contents are judged and written to a file of their own.

#include "Corvane/Panes/FileDragSource.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QWidget>

#include <filesystem>
#include <sys/stat.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Checks, in a temporary folder, how dropped contents become a file and what a drag of files
// carries. Two tables cover the steps of a drop separately: one format is chosen among those
// offered and its bytes and suggested name are taken, and contents are written under a cleaned
// name in a new folder that only the owner can open. Further tests cover the choice between files
// used in place and contents written out, the marker by which a pane knows its own drags, and the
// picture of a drag.
unsigned modeOf(const fs::path &path)
{
    struct stat info {};
    // lstat does not follow a symbolic link, so a link put in place of the file would be judged by
    // its own mode.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
    // file with 0100600 gives 0600.
    return info.st_mode & 07777;
}

// Looks one level deep and includes hidden names, so a leftover temporary file would be counted.
// The order of the entries is unspecified, so callers rely on their number alone.
std::vector<fs::path> entriesOf(const fs::path &folder)
{
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(folder))
        found.push_back(entry.path());
    return found;
}

class FileDragSourceTest : public testing::Test {
protected:
    // Pixmaps and widgets need a Qt application to exist, so each test has one for its whole
    // length.
    test::TestApplication application;
    test::TempFolder folder;
};

// -- The name and place of a dropped file --

struct NameCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from row to row.
    const char *name;
    // No value means that the drag offered no name, which is a different input from an empty name;
    // both end up as "Dropped".
    std::optional<const char *> suggested;
    const char *type; // empty: a type the database does not know, without an extension
    const char *expected;
};

class DroppedFileNameTest : public FileDragSourceTest, public testing::WithParamInterface<NameCase> {};

TEST_P(DroppedFileNameTest, IsWrittenPrivatelyInAFolderOfItsOwn)
{
    const NameCase &row = GetParam();
    const QMimeType type = QMimeDatabase().mimeTypeForName(QString::fromUtf8(row.type));
    std::optional<QString> suggested;
    if (row.suggested)
        suggested = QString::fromUtf8(*row.suggested);
    const auto url =
        copyDroppedFile("contents", suggested, type, QString::fromStdString(folder.path().string()));
    ASSERT_TRUE(url);
    ASSERT_TRUE(url->isLocalFile());
    const fs::path file = url->toLocalFile().toStdString();
    EXPECT_EQ(file.filename().string(), row.expected);
    EXPECT_EQ(test::readFile(file), "contents");
    // Compared as a whole, so an extra bit for group or others fails just as a missing one for the
    // owner does.
    EXPECT_EQ(modeOf(file), 0600u);
    const fs::path dropFolder = file.parent_path();
    EXPECT_EQ(dropFolder.parent_path(), folder.path());
    const std::string folderName = dropFolder.filename().string();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It has to be an assertion, because substr below throws when the name is shorter than
    // the prefix.
    ASSERT_EQ(folderName.rfind("corvane-drop-", 0), 0u) << folderName;
    const std::string uuid = folderName.substr(std::string("corvane-drop-").size());
    EXPECT_TRUE(Uuid::parse(uuid)) << uuid;
    // Upper-casing changes nothing, so the identifier is written in capitals here, unlike the
    // lower-case one in a pane's marker.
    EXPECT_EQ(QString::fromStdString(uuid), QString::fromStdString(uuid).toUpper());
    EXPECT_EQ(modeOf(dropFolder), 0700u);
    // The file is alone in its folder, so writing it left no temporary file behind.
    EXPECT_EQ(entriesOf(dropFolder).size(), 1u);
}

// An extension is added only when the name has none: "photo" becomes "photo.png", while
// "scan.final" stays although its type is PDF. The dot that starts ".profile" does not begin an
// extension, and the one that ends "photo." has nothing after it, so both get ".png". Slashes and
// colons turn into dashes, but a name that is "..", empty or holds a control character is given up
// for "Dropped".
INSTANTIATE_TEST_SUITE_P(
    FileDragSource, DroppedFileNameTest,
    testing::Values(NameCase{"suggestedWithItsExtension", "photo.png", "image/png", "photo.png"},
                    NameCase{"extensionAddedWhenMissing", "photo", "image/png", "photo.png"},
                    NameCase{"anotherExtensionIsKept", "scan.final", "application/pdf", "scan.final"},
                    NameCase{"slashesAndColonsBecomeDashes", "2024/05/01 10:30", "image/png",
                             "2024-05-01 10-30.png"},
                    NameCase{"aTrailingDotGetsTheExtension", "photo.", "image/png", "photo..png"},
                    NameCase{"hiddenNameIsNoExtension", ".profile", "image/png", ".profile.png"},
                    NameCase{"parentFolderName", "..", "image/png", "Dropped.png"},
                    NameCase{"parentFolderNameWithoutExtension", "..", "", "Dropped.data"},
                    NameCase{"controlCharacter", "bell\a", "image/png", "Dropped.png"},
                    NameCase{"noSuggestion", std::nullopt, "image/jpeg", "Dropped.jpg"},
                    NameCase{"emptySuggestion", "", "image/png", "Dropped.png"}),
    [](const testing::TestParamInfo<NameCase> &info) { return info.param.name; });

TEST_F(FileDragSourceTest, EachDroppedFileGetsANewFolderAndNoFolderGivesNoFile)
{
    const QString parent = QString::fromStdString(folder.path().string());
    const QMimeType png = QMimeDatabase().mimeTypeForName(QStringLiteral("image/png"));
    const auto first = copyDroppedFile("1", QStringLiteral("same.png"), png, parent);
    const auto second = copyDroppedFile("2", QStringLiteral("same.png"), png, parent);
    ASSERT_TRUE(first && second);
    // The same name twice gives two locations, because each call makes its own folder, so the
    // second file cannot overwrite the first.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(test::readFile(first->toLocalFile().toStdString()), "1");
    EXPECT_EQ(test::readFile(second->toLocalFile().toStdString()), "2");

    // A temporary folder that cannot hold one gives no file.
    test::writeFile(folder / "plain", "not a folder");
    // The parent is a plain file, in which no folder can be made, and the failure comes back as an
    // empty result.
    EXPECT_EQ(copyDroppedFile("x", QStringLiteral("a.png"), png,
                              QString::fromStdString((folder / "plain").string())),
              std::nullopt);
    // The count also shows that the failed attempt left nothing behind.
    EXPECT_EQ(entriesOf(folder.path()).size(), 3u) << "two drop folders and the plain file";
}

TEST_F(FileDragSourceTest, DroppedURLsUseFilesInPlaceAndCopyOnlyContents)
{
    const QString parent = QString::fromStdString(folder.path().string());
    const QList<QUrl> files = {QUrl::fromLocalFile(QStringLiteral("/srv/a.txt"))};
    const DroppedContents contents{"png", QStringLiteral("shot"),
                                   QMimeDatabase().mimeTypeForName(QStringLiteral("image/png"))};
    // Files and contents are both offered here, and the files win. Their URLs come back unchanged,
    // although the test never creates that path.
    EXPECT_EQ(droppedURLs(files, contents, parent), files);
    EXPECT_TRUE(entriesOf(folder.path()).empty()) << "files dropped as URLs are never copied";
    EXPECT_TRUE(droppedURLs({}, std::nullopt, parent).isEmpty());
    // Without files the contents are written out, and "shot" of type image/png becomes "shot.png".
    const QList<QUrl> copied = droppedURLs({}, contents, parent);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(fs::path(copied.front().toLocalFile().toStdString()).filename(), "shot.png");
}

// -- Which offered format becomes a file --

struct FormatCase {
    const char *name;
    // The order counts, since the first suitable format is the one taken.
    std::vector<std::pair<const char *, const char *>> offered; // format, data
    // No value means that nothing in the offer should become a file.
    std::optional<const char *> chosen;
};

class DroppedFormatTest : public FileDragSourceTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(DroppedFormatTest, IsTheFirstDataFormatWithAnExtensionThatIsNoTextOrLink)
{
    const FormatCase &row = GetParam();
    QMimeData data;
    // QMimeData lists its formats in the order they were set, so the row's order is the order in
    // which they are offered.
    for (const auto &[format, bytes] : row.offered)
        data.setData(QString::fromUtf8(format), bytes);
    const auto picked = fileRepresentationType(data);
    if (!row.chosen) {
        // The message is built only when the expectation fails, and then there is a picked format
        // to read.
        EXPECT_EQ(picked, std::nullopt) << picked->format.toStdString();
        EXPECT_EQ(takeDroppedContents(data), std::nullopt);
        return;
    }
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->format.toStdString(), *row.chosen);
    const auto contents = takeDroppedContents(data);
    ASSERT_TRUE(contents);
    // Taking the contents has to settle on the same format as the choice above, so the bytes are
    // compared with that format's data.
    EXPECT_EQ(contents->bytes, data.data(picked->format));
}

// Has the shape of the marker a pane puts on its drags: a fixed prefix and a lower-case
// identifier. Its row offers it before image/png, so the choice has to pass over it.
const char *const marker = "application/x-corvane-pane-6f1c1f7e-3d0b-4c1e-9a52-0d6c1f3b2a10";

// Formats are tried in turn: with PDF before PNG the PDF is taken, and an unsuitable first format
// is skipped in favour of the next, as with the Qt image before JPEG. Text of any kind gives no
// file, even CSV, which does have an extension, and neither do links, rich text, saved web pages
// or folders.
INSTANTIATE_TEST_SUITE_P(
    FileDragSource, DroppedFormatTest,
    testing::Values(
        FormatCase{"anImageOnly", {{"image/png", "png"}}, "image/png"},
        FormatCase{
            "theFirstOfSeveral", {{"application/pdf", "pdf"}, {"image/png", "png"}}, "application/pdf"},
        FormatCase{
            "unknownFormatsAreSkipped", {{"application/x-qt-image", "i"}, {"image/jpeg", "j"}}, "image/jpeg"},
        FormatCase{"ourOwnFormatsAreSkipped", {{marker, ""}, {"image/png", "png"}}, "image/png"},
        FormatCase{"theSuggestedNameIsNoFile",
                   {{"application/x-kde-suggestedfilename", "a.png"}, {"image/png", "p"}},
                   "image/png"},
        FormatCase{"aTextSnippet", {{"text/plain", "hello"}, {"text/html", "<b>hello</b>"}}, std::nullopt},
        FormatCase{
            "aWebLink", {{"text/uri-list", "https://example.org/\r\n"}, {"text/plain", "x"}}, std::nullopt},
        FormatCase{"richText", {{"text/rtf", "{\\rtf1}"}, {"application/rtf", "{\\rtf1}"}}, std::nullopt},
        FormatCase{"textOfAKindIsStillText", {{"text/csv", "a,b"}}, std::nullopt},
        FormatCase{"aSavedWebPage", {{"application/x-mimearchive", "MIME"}}, std::nullopt},
        FormatCase{"aFolderIsNoData", {{"inode/directory", ""}}, std::nullopt}),
    [](const testing::TestParamInfo<FormatCase> &info) { return info.param.name; });

TEST_F(FileDragSourceTest, TheSuggestedNameComesWithTheContents)
{
    QMimeData data;
    data.setData(QStringLiteral("image/png"), "png");
    // The name travels as a format of its own next to the image. The space and the line break
    // around it are trimmed before it is used.
    data.setData(suggestedNameType, " holiday.png\n");
    const auto contents = takeDroppedContents(data);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->suggestedName, QStringLiteral("holiday.png"));
    EXPECT_EQ(contents->type.name(), QStringLiteral("image/png"));
}

// -- What a drag out of a pane carries --

TEST_F(FileDragSourceTest, ADragCarriesItsFilesAndTheMarkerOfItsPaneOnly)
{
    const Uuid pane = Uuid::random();
    const Uuid other = Uuid::random();
    // A space in a name and a trailing slash on a folder are the parts most easily changed on the
    // way, so both have to come back exactly.
    const QList<QUrl> urls = {QUrl::fromLocalFile(QStringLiteral("/srv/a b.txt")),
                              QUrl::fromLocalFile(QStringLiteral("/srv/c/"))};
    // dragData returns a plain pointer that the caller has to delete; here the unique_ptr does.
    std::unique_ptr<QMimeData> data(FileDragSource::dragData(urls, pane));
    EXPECT_EQ(data->urls(), urls);
    const QString expectedMarker =
        QStringLiteral("application/x-corvane-pane-") + QString::fromStdString(pane.toString()).toLower();
    EXPECT_TRUE(data->hasFormat(expectedMarker));
    // The marker carries no data, because the identifier in its name already says which pane the
    // drag came from.
    EXPECT_TRUE(data->data(expectedMarker).isEmpty());
    EXPECT_EQ(paneMarkerType(pane), expectedMarker);
    // Building the data does not start a drag, so no origin is recorded.
    EXPECT_EQ(FileDragSource::shared().origin(), std::nullopt);

    EXPECT_TRUE(isFromSamePane(pane, *data));
    EXPECT_FALSE(isFromSamePane(other, *data));
    QMimeData upperCase;
    upperCase.setData(QStringLiteral("application/x-corvane-pane-") + QString::fromStdString(pane.toString()),
                      {});
    EXPECT_FALSE(isFromSamePane(pane, upperCase)) << "the marker is matched exactly";
    QMimeData plain;
    plain.setUrls(urls);
    EXPECT_FALSE(isFromSamePane(pane, plain));
    // The URLs are readable without a marker, so files dragged from elsewhere are accepted too.
    EXPECT_EQ(dragPasteboardFileURLs(plain), urls);
}

TEST_F(FileDragSourceTest, NoDragStartsWithoutTheLeftButtonOrFiles)
{
    QWidget source;
    // No mouse button is down in this test. This call has files and a source widget, the second
    // lacks files and the third lacks the widget, and after all of them no pane is recorded as the
    // origin.
    FileDragSource::shared().beginDrag({QUrl::fromLocalFile(QStringLiteral("/srv/a.txt"))}, Uuid::random(),
                                       &source);
    FileDragSource::shared().beginDrag({}, Uuid::random(), &source);
    FileDragSource::shared().beginDrag({QUrl::fromLocalFile(QStringLiteral("/srv/a.txt"))}, Uuid::random(),
                                       nullptr);
    EXPECT_EQ(FileDragSource::shared().origin(), std::nullopt);
}

// The picture fans five icons out by 4 pixels and stacks the rest on the fifth: each icon is a square of its
// own colour, so the colour at each icon's top-left pixel tells whose corner lies there.
TEST_F(FileDragSourceTest, ThePictureFansOutFiveIconsAndStacksTheRest)
{
    // Seven colours for five places, so the sixth and seventh icons have to share the fifth place.
    const std::vector<QColor> colours = {Qt::red,     Qt::green,  Qt::blue, Qt::cyan,
                                         Qt::magenta, Qt::yellow, Qt::gray};
    QList<QIcon> icons;
    for (const QColor &colour : colours) {
        QPixmap square(32, 32);
        square.fill(colour);
        icons.push_back(QIcon(square));
    }
    const QImage picture = FileDragSource::dragPixmap(icons).toImage();
    // The fifth icon is offset by 4 steps of 4 pixels, and 16 + 32 = 48.
    EXPECT_EQ(picture.size(), QSize(48, 48));
    // Later icons lie over earlier ones; the corner of icon i shows at (4i, 4i) up to the fifth.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(picture.pixelColor(4 * i, 4 * i), colours[i]) << i;
    // Icons 4, 5 and 6 all start at (16, 16). The last one is drawn on top, so its colour shows.
    EXPECT_EQ(picture.pixelColor(16, 16), colours[6]) << "the last ones stack on the fifth";
    // The first icon ends at column 31 and the fifth begins at row 16, so nothing covers this
    // pixel.
    EXPECT_EQ(picture.pixelColor(47, 0).alpha(), 0) << "the corner beside the fan stays clear";

    EXPECT_EQ(FileDragSource::dragPixmap(icons.mid(0, 1)).size(), QSize(32, 32));
    // Three icons need two steps: 32 + 2 * 4 = 40. With a scale of 2, the full 48 pixels below
    // become 96.
    EXPECT_EQ(FileDragSource::dragPixmap(icons.mid(0, 3)).size(), QSize(40, 40));
    EXPECT_EQ(FileDragSource::dragPixmap(icons, 2).size(), QSize(96, 96));
}

} // namespace
} // namespace corvane
