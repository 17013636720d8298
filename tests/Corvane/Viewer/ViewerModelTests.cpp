// The viewer model over files on this computer, read through the local file service (with hooks where a
// test decides when a read goes on).

#include "Corvane/Viewer/ViewerModel.h"

#include "LocalFS/LocalFileService.h"
#include "TransferCore/Assistant/ImageTextReader.h"
#include "TransferCore/TransferError.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Viewer/ViewerTestSupport.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

using test::bytesOf;
using test::ends;
using Mode = ViewerModel::Mode;
using Encoding = ViewerModel::Encoding;

// The size of one page, 262,144 bytes, held in 64 bits like the offsets it is compared with.
constexpr std::int64_t window = ViewerModel::windowSize;
const QString decodeNote = "Some bytes here do not fit this encoding, or the window ends inside a character.";

// Fixture that writes files into a throwaway folder and opens models on them. The application
// object is there so that waits can run an event loop.
class ViewerTest : public testing::Test {
protected:
    std::string file(const std::string &name, const Bytes &bytes)
    {
        const std::string path = (folder / name).string();
        test::writeBytes(path, bytes);
        return path;
    }

    // Titles the model with the last part of the path and does not start it, so a test can arrange
    // gates or terms first. A null service means a fresh local one; tests pass their own to count,
    // hold or alter reads.
    std::unique_ptr<ViewerModel> viewer(const std::string &path,
                                        std::shared_ptr<FileService> service = nullptr)
    {
        return std::make_unique<ViewerModel>(
            QString::fromStdString(std::filesystem::path(path).filename()), path,
            service ? std::move(service) : std::make_shared<LocalFileService>());
    }

    test::TestApplication application;
    test::TempFolder folder;
};

// -- Windows and paging --

TEST_F(ViewerTest, WindowsHoldWhatDdAndXxdShowWhereverPagingPutsThem)
{
    // Long enough for two full windows and a short third one: 700,000 − 524,288 leaves 175,712
    // bytes.
    const std::string path = file("data.bin", test::bytesOf(test::randomBytes(700'000, 84)));
    const auto model = viewer(path);
    ASSERT_TRUE(ends(model->start()));
    EXPECT_EQ(model->totalBytes(), 700'000);
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->positionText(), "bytes 0–262144 of 700000");
    test::expectWindowAsToolsShowIt(*model, path);

    // Each move, the offset it reaches and the position line there.
    struct Step {
        QFuture<void> (ViewerModel::*move)();
        std::int64_t offset;
        QString position;
    };
    // Going to the end aligns the window with the last byte, not with a page: 700,000 − 262,144 =
    // 437,856. One page back is 175,712; another would be −86,432 and is held at 0. From there the
    // moves fall on whole pages again.
    const std::vector<Step> steps = {
        {&ViewerModel::nextPage, window, "bytes 262144–524288 of 700000"},
        {&ViewerModel::nextPage, 2 * window, "bytes 524288–700000 of 700000"},
        {&ViewerModel::nextPage, 2 * window, "bytes 524288–700000 of 700000"}, // nothing lies beyond
        {&ViewerModel::previousPage, window, "bytes 262144–524288 of 700000"},
        {&ViewerModel::goToEnd, 700'000 - window, "bytes 437856–700000 of 700000"},
        {&ViewerModel::previousPage, 700'000 - 2 * window, "bytes 175712–437856 of 700000"},
        {&ViewerModel::previousPage, 0, "bytes 0–262144 of 700000"},
        {&ViewerModel::nextPage, window, "bytes 262144–524288 of 700000"},
        {&ViewerModel::goToStart, 0, "bytes 0–262144 of 700000"},
    };
    for (const Step &step : steps) {
        // The brackets are needed because a call binds tighter than `->*`.
        ASSERT_TRUE(ends((model.get()->*step.move)()));
        EXPECT_EQ(model->offset(), step.offset);
        EXPECT_EQ(model->positionText(), step.position);
        EXPECT_EQ(model->canGoForward(), step.offset + window < 700'000);
        test::expectWindowAsToolsShowIt(*model, path);
    }
    // One read for the start and one for each of the nine moves would make ten; the third move
    // stays where it is, which leaves nine.
    EXPECT_EQ(model->readGeneration(), 9) << "the move past the end read nothing";
}

// One row of the table: a file's size, the moves made in order once the model has started, and the
// state expected after the last one.
struct PagingCase {
    std::string name;
    std::int64_t size;
    std::vector<QFuture<void> (ViewerModel::*)()> moves; // after start
    std::int64_t offset;
    QString position;
    bool canGoForward;
};

// GoogleTest finds this by its name and argument types, and prints the row's name in place of its
// raw bytes.
void PrintTo(const PagingCase &row, std::ostream *out)
{
    *out << row.name;
}

class ViewerPaging : public ViewerTest, public testing::WithParamInterface<PagingCase> {};

// The file is one repeated ASCII letter, so no window edge can cut a character and any note would
// come from the paging itself.
TEST_P(ViewerPaging, ReachesTheOffset)
{
    const PagingCase &row = GetParam();
    const auto model = viewer(file("data.txt", Bytes(static_cast<std::size_t>(row.size), 'x')));
    ASSERT_TRUE(ends(model->start()));
    for (const auto move : row.moves)
        ASSERT_TRUE(ends((model.get()->*move)()));
    EXPECT_EQ(model->offset(), row.offset);
    EXPECT_EQ(model->positionText(), row.position);
    EXPECT_EQ(model->canGoForward(), row.canGoForward);
    EXPECT_FALSE(model->note());
}

// With 300,000 bytes the end window starts at 300,000 − 262,144 = 37,856. A page back from there
// is held at 0, where 37,856 bytes still lie ahead, so forward is open again. The last argument
// turns each row's name into a test name, which has to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    ViewerModel, ViewerPaging,
    testing::Values(
        PagingCase{"EmptyFile", 0, {}, 0, "bytes 0–0 of 0", false},
        PagingCase{
            "ExactlyOneWindow", window, {&ViewerModel::nextPage}, 0, "bytes 0–262144 of 262144", false},
        PagingCase{
            "EndOfASmallFileIsItsStart", 1000, {&ViewerModel::goToEnd}, 0, "bytes 0–1000 of 1000", false},
        PagingCase{"EndThenBackOfAFileOfTwoPages",
                   300'000,
                   {&ViewerModel::goToEnd},
                   37'856,
                   "bytes 37856–300000 of 300000",
                   false},
        PagingCase{"BackFromTheEndStopsAtTheStart",
                   300'000,
                   {&ViewerModel::goToEnd, &ViewerModel::previousPage},
                   0,
                   "bytes 0–262144 of 300000",
                   true}),
    [](const testing::TestParamInfo<PagingCase> &info) { return info.param.name; });

TEST_F(ViewerTest, AnEmptyFileShowsNothingInEveryMode)
{
    const auto model = viewer(file("empty.txt", {}));
    ASSERT_TRUE(ends(model->start()));
    EXPECT_TRUE(model->text().isEmpty());
    EXPECT_TRUE(model->hexLines().empty());
    for (const Encoding encoding :
         {Encoding::utf8, Encoding::utf16, Encoding::isoLatin1, Encoding::windows1250, Encoding::macRoman}) {
        // Takes effect at once on the window already held, so there is no future to wait for.
        model->setEncoding(encoding);
        EXPECT_FALSE(model->note()) << "an empty window decodes in every encoding";
    }
}

TEST_F(ViewerTest, WithoutASizeForwardReadsPastTheEndAndEndDoesNothing)
{
    const std::string path = file("data.txt", Bytes(300'000, 'y'));
    auto hooked = std::make_shared<test::HookedFileService>();
    // Drops the size from what the service reports, while the file itself can still be read.
    hooked->statShows = [](RemoteEntry &entry) { entry.size.reset(); };
    const auto model = viewer(path, hooked);
    ASSERT_TRUE(ends(model->start()));
    EXPECT_FALSE(model->totalBytes());
    EXPECT_EQ(model->positionText(), "bytes 0–262144 of an unknown total");

    // The second window holds the last 37,856 bytes. A short window is not taken as the end when
    // the size is unknown, so forward stays open.
    ASSERT_TRUE(ends(model->nextPage()));
    EXPECT_EQ(model->positionText(), "bytes 262144–300000 of an unknown total");
    EXPECT_TRUE(model->canGoForward());
    // Starts at 524,288, beyond the 300,000 bytes there are. The read gives nothing, so the line
    // shows the same number as start and end.
    ASSERT_TRUE(ends(model->nextPage()));
    EXPECT_EQ(model->positionText(), "bytes 524288–524288 of an unknown total");
    EXPECT_TRUE(model->window().empty());
    EXPECT_FALSE(model->note()) << "past the end is no failure";

    const std::int64_t reads = model->readGeneration();
    // There is no size to count back from, so this ends without a read and leaves the offset where
    // it was, even past the end.
    ASSERT_TRUE(ends(model->goToEnd()));
    EXPECT_EQ(model->readGeneration(), reads);
    EXPECT_EQ(model->offset(), 2 * window);
}

TEST_F(ViewerTest, AFailedReadEmptiesTheWindowKeepsTheOffsetAndShowsTheError)
{
    const std::string path = file("data.txt", Bytes(600'000, 'z'));
    LocalFileService local;
    const auto model = viewer(path);
    ASSERT_TRUE(ends(model->start()));
    ASSERT_TRUE(ends(model->nextPage()));
    // Removed after two good windows, so the model has text and hex lines to lose when the next
    // read fails.
    std::filesystem::remove(path);
    std::string expected;
    try {
        // The same failure is provoked directly, so the expected message is the service's own and
        // the test needs no copy of its wording.
        local.openReader(path, 0, {});
    } catch (const TransferError &error) {
        expected = error.message();
    }
    // Stays empty if the call above did not throw, and the comparison of notes would then prove
    // nothing.
    ASSERT_FALSE(expected.empty());

    // The future still finishes, and the failure shows in the note. The offset stays at the window
    // last shown, 262,144, and does not move on to 524,288.
    ASSERT_TRUE(ends(model->nextPage()));
    EXPECT_EQ(model->offset(), window);
    EXPECT_EQ(model->note(), QString::fromStdString(expected));
    EXPECT_TRUE(model->window().empty());
    EXPECT_TRUE(model->text().isEmpty());
    EXPECT_TRUE(model->hexLines().empty());
    EXPECT_FALSE(model->isLoading());

    // The encoding assigned again re-renders the (empty) window, which decodes and clears the note.
    model->setEncoding(model->encoding());
    EXPECT_FALSE(model->note());
}

TEST_F(ViewerTest, OnlyTheNewestReadIsShown)
{
    const std::string path = file("data.bin", test::bytesOf(test::randomBytes(600'000, 7)));
    test::ReaderGate gate;
    auto hooked = std::make_shared<test::HookedFileService>();
    hooked->before = gate.hook();
    const auto model = viewer(path, hooked);
    ASSERT_TRUE(ends(model->start()));

    // Set after the start has finished, so the reader held is the one `nextPage` opens.
    gate.holdNext(1);
    const QFuture<void> overtaken = model->nextPage();
    ASSERT_TRUE(gate.awaitHeld(1));
    // A later read runs to its end while the older one is still held: the second does not queue
    // behind the first.
    ASSERT_TRUE(ends(model->goToEnd()));
    EXPECT_EQ(model->offset(), 600'000 - window);
    EXPECT_FALSE(model->isLoading());

    gate.release();
    // The overtaken read is awaited too, so its late result has had the chance to do damage before
    // the offset is compared again.
    ASSERT_TRUE(ends(overtaken));
    EXPECT_EQ(model->offset(), 600'000 - window) << "the older read changes nothing";
    EXPECT_FALSE(model->isLoading());
    test::expectWindowAsToolsShowIt(*model, path);
}

TEST_F(ViewerTest, AModelThatGoesReceivesNothingAndItsReadersAreClosed)
{
    const std::string path = file("data.bin", test::bytesOf(test::randomBytes(1000, 3)));
    test::ReaderGate gate;
    auto hooked = std::make_shared<test::HookedFileService>();
    hooked->before = gate.hook();
    auto model = viewer(path, hooked);
    gate.holdNext(1);
    // Not waited for, because its reader is the one the gate is told to hold.
    const QFuture<void> started = model->readWindow(0);
    ASSERT_TRUE(gate.awaitHeld(1));
    // The model goes while its read is in the middle of opening. The test's own pointer keeps the
    // service alive, so its record of closes can still be read.
    model.reset();
    gate.release();
    ASSERT_TRUE(ends(started));
    EXPECT_TRUE(started.isCanceled());
    // Polled, as the future may finish before the reader has been closed. Exactly one close is
    // expected for the one reader.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hooked->closes->all().size() == 1; }, 10000));
}

// -- Text --

TEST_F(ViewerTest, EncodingsDecodeTheWindowOrFallBackToUtf8WithTheNote)
{
    // "Zażółć" in windows-1250: not UTF-8.
    const auto model = viewer(file("pl.txt", bytesOf("Za\xbf\xf3\xb3\xe6")));
    // UTF-8 is the encoding a model begins with. The lone 0xBF gives the first replacement, 0xF3
    // 0xB3 the second and the unfinished 0xE6 the last.
    ASSERT_TRUE(ends(model->start()));
    // 0xF3 0xB3 begin a four-byte sequence that 0xE6 breaks off: one replacement for the two.
    EXPECT_EQ(model->text(), QString::fromUtf8("Za\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(model->note(), decodeNote);

    model->setEncoding(Encoding::windows1250);
    EXPECT_EQ(model->text(), QString::fromUtf8("Zażółć"));
    EXPECT_FALSE(model->note());
    model->setEncoding(Encoding::macRoman);
    EXPECT_EQ(model->text(), QString::fromUtf8("ZaøÛ≥Ê"));
    model->setEncoding(Encoding::isoLatin1);
    EXPECT_EQ(model->text(), QString::fromUtf8("Za¿ó³æ"));
    // The six bytes pair up as 5A61, BFF3 and B3E6, three complete units, so this wrong reading
    // decodes without a note.
    model->setEncoding(Encoding::utf16);
    EXPECT_EQ(model->text(), QString::fromUtf8("婡뿳돦")) << "big-endian without a byte-order mark";
    EXPECT_FALSE(model->note());
}

TEST_F(ViewerTest, ACharacterCutByTheWindowEdgeShowsTheNoteForThatWindowOnly)
{
    // The first letter of "żółw" takes two bytes. With window − 1 letters ahead of it, its first
    // byte is the last of the window and its second falls outside.
    Bytes bytes(static_cast<std::size_t>(window - 1), 'a');
    // The cast keeps bytes above 0x7F as they are where plain `char` is signed.
    for (const char byte : std::string("żółw"))
        bytes.push_back(static_cast<std::uint8_t>(byte));
    const std::string path = file("cut.txt", bytes);
    const auto model = viewer(path);
    ASSERT_TRUE(ends(model->start()));
    EXPECT_EQ(model->note(), decodeNote);
    EXPECT_TRUE(model->text().endsWith(QChar(0xFFFD)));

    // The word takes 7 bytes, so the file has window + 6 and the end window starts at 6, among the
    // ASCII letters. Both of its edges fall between characters.
    ASSERT_TRUE(ends(model->goToEnd()));
    EXPECT_FALSE(model->note());
    EXPECT_TRUE(model->text().endsWith(QString::fromUtf8("żółw")));
}

TEST_F(ViewerTest, TheDecodeNoteStaysInHexModeUntilTheNextRead)
{
    // The byte 0xFF occurs nowhere in valid UTF-8, so the note is certain to appear.
    const auto model = viewer(file("data.bin", Bytes(100, 0xff)));
    ASSERT_TRUE(ends(model->start()));
    ASSERT_EQ(model->note(), decodeNote);
    ASSERT_TRUE(ends(model->setMode(Mode::hex)));
    EXPECT_EQ(model->note(), decodeNote);
    // At sixteen bytes a line, as xxd shows them, 100 bytes make six full lines and one of four.
    EXPECT_EQ(model->hexLines().size(), 7u);

    ASSERT_TRUE(ends(model->goToStart()));
    EXPECT_FALSE(model->note()) << "a read clears it, and hex mode does not decode";
    // Going back to text decodes the window again, which brings back the note the read had
    // cleared.
    ASSERT_TRUE(ends(model->setMode(Mode::text)));
    EXPECT_EQ(model->note(), decodeNote);
}

// -- Pictures --

struct NameCase {
    // Used as the test's name and in messages; the name being judged is `fileName`.
    std::string name;
    QString fileName;
    bool isImage;
};

void PrintTo(const NameCase &row, std::ostream *out)
{
    *out << row.name;
}

// Needs no folder and no application: the function is given a name, and none of these files
// exists.
class PictureNames : public testing::TestWithParam<NameCase> {};

TEST_P(PictureNames, AreKnownByTheExtensionAlone)
{
    EXPECT_EQ(isPictureName(GetParam().fileName), GetParam().isImage);
}

// The negative rows mark the edges: "png" has no dot, "photo." has nothing after it, in ".png" the
// dot starts a hidden name, and for "photos.tar.gz" what counts is "gz".
INSTANTIATE_TEST_SUITE_P(
    ViewerModel, PictureNames,
    testing::Values(NameCase{"Png", "photo.png", true}, NameCase{"UpperCaseJpeg", "PHOTO.JPG", true},
                    NameCase{"Tiff", "scan.tiff", true}, NameCase{"WebP", "web.webp", true},
                    NameCase{"Svg", "icon.svg", true}, NameCase{"Text", "notes.txt", false},
                    NameCase{"NoExtension", "png", false}, NameCase{"OnlyADot", "photo.", false},
                    NameCase{"HiddenNameWithoutExtension", ".png", false},
                    NameCase{"UnknownExtension", "data.qqqzz", false},
                    NameCase{"Archive", "photos.tar.gz", false}),
    [](const testing::TestParamInfo<NameCase> &info) { return info.param.name; });

// Encodes a small picture in memory, so the tests need no picture files of their own. The caller
// keeps these bytes to compare with what the model holds.
QByteArray pictureBytes(const char *format)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    // The painter is a temporary and ends with this statement, so it has let go of the image
    // before the image is saved.
    QPainter(&image).fillRect(8, 8, 20, 10, Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An expectation and not an assertion, as GoogleTest's fatal assertions cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

Bytes toBytes(const QByteArray &bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

class PictureFormats : public ViewerTest, public testing::WithParamInterface<const char *> {};

// Checks the decoded size and the exact file bytes, but no pixels, since JPEG does not bring
// colours back exactly.
TEST_P(PictureFormats, LoadWithTheirBytesKept)
{
    const QByteArray bytes = pictureBytes(GetParam());
    auto hooked = std::make_shared<test::HookedFileService>();
    const auto model = viewer(file(std::string("picture.") + GetParam(), toBytes(bytes)), hooked);
    ASSERT_TRUE(model->isImage());
    ASSERT_TRUE(ends(model->start()));
    EXPECT_EQ(model->mode(), Mode::image);
    // Asserted, because the next line looks inside the optional.
    ASSERT_TRUE(model->picture().image);
    EXPECT_EQ(model->picture().image->size(), QSize(64, 48));
    EXPECT_EQ(model->picture().bytes, bytes);
    EXPECT_FALSE(model->note());
    EXPECT_FALSE(model->isLoading());

    // Held once, shown again without reading.
    ASSERT_EQ(hooked->calls.startingWith("openReader").size(), 2u) << "the first window and the picture";
    ASSERT_TRUE(ends(model->setMode(Mode::hex)));
    ASSERT_TRUE(ends(model->setMode(Mode::image)));
    EXPECT_EQ(model->mode(), Mode::image);
    EXPECT_EQ(hooked->calls.startingWith("openReader").size(), 2u);
}

// Each string serves three times: as the encoder's format, as the file's extension, which makes
// the model take it for a picture, and as the test's name. Qt reads and writes tiff and webp
// through its image format plugins, so those two rows need them installed.
INSTANTIATE_TEST_SUITE_P(ViewerModel, PictureFormats, testing::Values("png", "jpg", "tiff", "webp"),
                         [](const testing::TestParamInfo<const char *> &info) { return info.param; });

// Covers the ways a picture can be turned down. In each, the model falls back to hex and the note
// gives the reason, so the user still sees the file's bytes.
TEST_F(ViewerTest, PicturesThatCannotBeShownSwitchToHexWithTheirNotes)
{
    const QString unreadable = "This file could not be shown as a picture; showing its bytes instead.";
    const QString tooLarge = "This picture is larger than 32 MB; showing its bytes instead.";

    const auto broken = viewer(file("broken.png", bytesOf("this is no picture at all")));
    ASSERT_TRUE(ends(broken->start()));
    EXPECT_EQ(broken->mode(), Mode::hex);
    EXPECT_EQ(broken->note(), unreadable);
    EXPECT_FALSE(broken->picture().image);
    // The sentence is 25 bytes long: one full line of sixteen and one of nine.
    EXPECT_EQ(broken->hexLines().size(), 2u);

    // One byte over the limit is refused by its size, without reading.
    const std::string large = (folder / "large.png").string();
    test::writeBytes(large, toBytes(pictureBytes("png")));
    // Growing a file this way adds zero bytes after the real PNG data, so the picture inside stays
    // readable and the size alone can be the reason for the refusal.
    std::filesystem::resize_file(large, ViewerModel::maxPictureBytes + 1);
    auto hooked = std::make_shared<test::HookedFileService>();
    const auto oversized = viewer(large, hooked);
    ASSERT_TRUE(ends(oversized->start()));
    EXPECT_EQ(oversized->mode(), Mode::hex);
    EXPECT_EQ(oversized->note(), tooLarge);
    EXPECT_EQ(hooked->calls.startingWith("openReader").size(), 1u) << "only the first window was read";

    // Exactly at the limit it is read and shown.
    std::filesystem::resize_file(large, ViewerModel::maxPictureBytes);
    const auto atLimit = viewer(large);
    ASSERT_TRUE(ends(atLimit->start()));
    EXPECT_EQ(atLimit->mode(), Mode::image);
    ASSERT_TRUE(atLimit->picture().image);
    EXPECT_EQ(atLimit->picture().bytes->size(), ViewerModel::maxPictureBytes);

    // Without a size, the limit is found while reading.
    std::filesystem::resize_file(large, ViewerModel::maxPictureBytes + 1);
    auto sizeless = std::make_shared<test::HookedFileService>();
    // With no size reported, the refusal cannot come before the read. The note is then the general
    // one, not the one about 32 MB.
    sizeless->statShows = [](RemoteEntry &entry) { entry.size.reset(); };
    const auto unknown = viewer(large, sizeless);
    ASSERT_TRUE(ends(unknown->start()));
    EXPECT_EQ(unknown->mode(), Mode::hex);
    EXPECT_EQ(unknown->note(), unreadable);

    // A text file never switches to the picture.
    const auto text = viewer(file("notes.txt", bytesOf("hello")));
    ASSERT_TRUE(ends(text->start()));
    // The request is ignored rather than refused with a note, and its future still finishes, so
    // callers may wait on it in either case.
    ASSERT_TRUE(ends(text->setMode(Mode::image)));
    EXPECT_EQ(text->mode(), Mode::text);
}

TEST_F(ViewerTest, RecognisedTextOrWhyThereIsNone)
{
    const QByteArray bytes = pictureBytes("png");
    const auto model = viewer(file("scan.png", toBytes(bytes)));
    // Asked before the start, when no picture has been loaded. The reader's answer must not turn
    // up later.
    ASSERT_TRUE(ends(model->recognizeText(std::make_shared<test::FixedTextReader>("ignored"))));
    EXPECT_FALSE(model->picture().recognizedText) << "nothing happens without a picture";
    ASSERT_TRUE(ends(model->start()));

    struct Answer {
        std::optional<std::string> text;
        QString shown;
    };
    // Three different outcomes: text found, a reading that found none (an empty string), and a
    // reading that failed (no string). The last two get sentences of their own, so the user can
    // tell them apart.
    for (const Answer &answer :
         {Answer{"Invoice 42\nPaid", "Invoice 42\nPaid"}, Answer{"", "No text was found in this picture."},
          Answer{std::nullopt, "The text in this picture could not be read."}}) {
        const auto reader = std::make_shared<test::FixedTextReader>(answer.text);
        ASSERT_TRUE(ends(model->recognizeText(reader)));
        EXPECT_EQ(model->picture().recognizedText, answer.shown);
        // The reader is given the encoded file, not decoded pixels, so the count matches the PNG's
        // length.
        EXPECT_EQ(reader->seenBytes, static_cast<std::size_t>(bytes.size()));
        EXPECT_FALSE(model->picture().isRecognizing);
    }
    ASSERT_TRUE(ends(model->setMode(Mode::text)));
    EXPECT_EQ(model->picture().recognizedText, "The text in this picture could not be read.")
        << "kept across modes";
}

// -- Find --

TEST_F(ViewerTest, FindsEveryOccurrenceGrepFindsThenWrapsToTheStart)
{
    Bytes bytes = test::bytesOf(test::randomBytes(1'200'000, 11));
    // Without a single "n" in the random bytes, the term can occur only where it is planted.
    for (auto &byte : bytes)
        byte = byte == 'n' ? 'm' : byte; // no stray occurrence
    // The places are chosen for their edges: 10 is nearer the start than the 64 bytes of lead-in,
    // 262,140 straddles the first window's end at 262,144, and 1,199,994 + 6 is exactly the end of
    // the file.
    for (const std::size_t at : {10u, 262'140u, 1'000'000u, 1'199'994u})
        std::copy_n("needle", 6, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    const std::string path = file("haystack.bin", bytes);
    const auto model = viewer(path);
    ASSERT_TRUE(ends(model->start()));
    model->setSearchTerm("needle");

    const std::vector<std::int64_t> expected = test::grepOffsets(path, "needle");
    // Grep confirms the planted offsets, so the loop below compares the model with an independent
    // answer.
    ASSERT_EQ(expected, (std::vector<std::int64_t>{10, 262'140, 1'000'000, 1'199'994}));
    for (const std::int64_t hit : expected) {
        ASSERT_TRUE(ends(model->findNext()));
        EXPECT_EQ(model->finding().lastHit, hit);
        // The window opens 64 bytes before the match to show what leads up to it, but not before
        // the file's start: the hit at 10 gives 0, the one at 262,140 gives 262,076.
        EXPECT_EQ(model->offset(), std::max<std::int64_t>(0, hit - 64));
        EXPECT_FALSE(model->finding().note);
        test::expectWindowAsToolsShowIt(*model, path);
    }
    // The last match ends the file, so the search goes on from the start and meets the first one
    // again, this time with a note.
    ASSERT_TRUE(ends(model->findNext()));
    EXPECT_EQ(model->finding().lastHit, 10);
    EXPECT_EQ(model->offset(), 0);
    EXPECT_EQ(model->finding().note, "Wrapped to the start.");

    // A new term does not forget the last match, and a search that fails leaves it in place at 10.
    model->setSearchTerm("Needle");
    ASSERT_TRUE(ends(model->findNext()));
    EXPECT_EQ(model->finding().note, "“Needle” is not in this file.") << "case counts";
    EXPECT_EQ(model->finding().lastHit, 10);
}

TEST_F(ViewerTest, ANextFindStartsOneByteAfterTheMatchInView)
{
    // Matches may overlap: "aa" is at 0 and at 1. Going on after the end of the first match would
    // start at 2 and miss the second.
    const auto model = viewer(file("a.txt", bytesOf("aaa")));
    ASSERT_TRUE(ends(model->start()));
    model->setSearchTerm("aa");
    ASSERT_TRUE(ends(model->findNext()));
    EXPECT_EQ(model->finding().lastHit, 0);
    ASSERT_TRUE(ends(model->findNext()));
    EXPECT_EQ(model->finding().lastHit, 1);
    EXPECT_FALSE(model->finding().note);
    // Another term still starts after the match in view; from 3 it is found only by wrapping.
    model->setSearchTerm("a");
    ASSERT_TRUE(ends(model->findNext()));
    EXPECT_EQ(model->finding().lastHit, 2);
    ASSERT_TRUE(ends(model->findNext()));
    EXPECT_EQ(model->finding().lastHit, 0);
    EXPECT_EQ(model->finding().note, "Wrapped to the start.");
}

TEST_F(ViewerTest, AsciiTermsAreNotFoundInUtf16Bytes)
{
    // The length is given because the text is full of zero bytes: two for the byte-order mark and
    // two for each of five letters make 12.
    const auto model = viewer(file("wide.txt", bytesOf(std::string("\xff\xfeH\0e\0l\0l\0o\0", 12))));
    ASSERT_TRUE(ends(model->start()));
    model->setEncoding(Encoding::utf16);
    EXPECT_EQ(model->text(), "Hello");
    // The term is compared as bytes. In the file a zero follows each letter, so "He" never stands
    // as two neighbouring bytes, and choosing UTF-16 for the display does not alter that.
    model->setSearchTerm("Hello");
    ASSERT_TRUE(ends(model->findNext()));
    EXPECT_EQ(model->finding().note, "“Hello” is not in this file.");
    EXPECT_FALSE(model->finding().lastHit);
}

TEST_F(ViewerTest, ANewFindStopsTheOneRunningWhichChangesNothing)
{
    Bytes bytes(900'000, 'x');
    // The two terms lie far apart, so the offset at the end tells which of the finds moved the
    // window.
    std::copy_n("first", 5, bytes.begin() + 700'000);
    std::copy_n("second", 6, bytes.begin() + 300'000);
    const std::string path = file("two.txt", bytes);
    test::ReaderGate gate;
    auto hooked = std::make_shared<test::HookedFileService>();
    hooked->before = gate.hook();
    const auto model = viewer(path, hooked);
    ASSERT_TRUE(ends(model->start()));

    model->setSearchTerm("first");
    // Holds one reader, the first find's. The second find opens its own and is not held.
    gate.holdNext(1);
    const QFuture<void> stopped = model->findNext();
    // Makes sure the first find is really under way before it is replaced; otherwise the second
    // might meet no running search.
    ASSERT_TRUE(gate.awaitHeld(1));
    EXPECT_EQ(model->finding().note, "Searching…");
    ASSERT_TRUE(model->finding().work.isValid());

    model->setSearchTerm("second");
    // Finishes while the first is still held, so a new find does not wait for the one it stops.
    ASSERT_TRUE(ends(model->findNext()));
    EXPECT_TRUE(model->finding().work.isValid());
    EXPECT_EQ(model->finding().lastHit, 300'000);
    EXPECT_EQ(model->offset(), 300'000 - 64);

    gate.release();
    // Waiting for the stopped find gives it the time to report its match at 700,000, which the
    // checks below must not see.
    ASSERT_TRUE(ends(stopped));
    EXPECT_TRUE(stopped.isCanceled());
    EXPECT_EQ(model->finding().lastHit, 300'000) << "the stopped find moves nothing";
    EXPECT_EQ(model->offset(), 300'000 - 64);
    EXPECT_FALSE(model->finding().note);
}

} // namespace
} // namespace corvane
