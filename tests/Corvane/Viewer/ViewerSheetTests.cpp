// The viewer sheet over files of this computer: the title row per kind of file, modes and encodings, the
// buttons that stay disabled where a move is impossible, the key table on the content and in the find field,
// find, Escape stopping a running find, the spinner, and a picture with its recognised text.

#include "Corvane/Viewer/ViewerBottomRow.h"
#include "Corvane/Viewer/ViewerSheet.h"

#include "Corvane/Viewer/HexLinesView.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/TransferError.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Viewer/ViewerTestSupport.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

using test::ends;
using Mode = ViewerModel::Mode;
using Focus = ViewerSheet::Focus;
using KeyAction = ViewerSheet::KeyAction;

// 262144 bytes; the last window of a file with 600000 bytes therefore starts at 337856.
constexpr std::int64_t window = ViewerModel::windowSize;

// open() builds a reader, a model and a sheet for one file and keeps the first two as members, so
// in a test `model` and sheet->model() are the same object. The helpers then send keys the way a
// user would and wait for the reading to end. The sheet belongs to the test and is gone before the
// fixture's members are destroyed.
class ViewerSheetTest : public testing::Test {
protected:
    std::string file(const std::string &name, const std::string &bytes)
    {
        const std::string path = (folder / name).string();
        test::writeBytes(path, test::bytesOf(bytes));
        return path;
    }

    // A sheet over the file at `path`, shown, its first window (and picture) in place.
    std::unique_ptr<ViewerSheet> open(const std::string &path, std::shared_ptr<FileService> service = nullptr)
    {
        // Gives the same two lines for whatever picture it is asked about, so the recognition test
        // does not depend on a real reader. A second open() would replace both this and the model.
        reader = std::make_shared<test::FixedTextReader>("Invoice 42\nPaid");
        model = std::make_shared<ViewerModel>(
            QString::fromStdString(std::filesystem::path(path).filename()), path,
            service ? std::move(service) : std::make_shared<LocalFileService>());
        // The function looks up the `reader` member through this when the sheet calls it, so the
        // fixture must outlive the sheet.
        auto sheet = std::make_unique<ViewerSheet>(model, [this] { return reader; });
        sheet->show();
        settle(*sheet);
        return sheet;
    }

    // Waits until the first window shows and, for a picture's name, the picture or its bytes instead.
    static void settle(ViewerSheet &sheet)
    {
        const ViewerModel &model = sheet.model();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // A picture name is settled when its image is decoded or when the model has fallen
                // back to hex; the end of the first read alone would be too early for it.
                return model.readGeneration() > 0 && !model.isLoading() &&
                       (!model.isImage() || model.picture().image || model.mode() == Mode::hex);
            },
            10000));
    }
    // Waits until the content will not take the keyboard back by itself any more.
    static void settleFocus(ViewerSheet &sheet)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.pendingRefocuses() == 0; }, 10000));
    }

    // Presses a key on the widget that has the keyboard in the sheet and waits for the read it starts.
    static void press(ViewerSheet &sheet, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // With no focused widget inside the sheet, the key goes to the sheet itself.
        QWidget *target = sheet.focusWidget() ? sheet.focusWidget() : &sheet;
        QTest::keyClick(target, key, modifiers);
        // Ends at once when nothing is loading, so press() also works for keys that start no read,
        // such as F7.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isLoading(); }, 10000));
    }
    // Sends the character as typed text. The sheet's letter and digit keys are matched by that
    // text, and in the find field it is what gets inserted.
    static void type(ViewerSheet &sheet, char character)
    {
        QWidget *target = sheet.focusWidget() ? sheet.focusWidget() : &sheet;
        QTest::keyClicks(target, QString(QChar::fromLatin1(character)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.model().isLoading(); }, 10000));
    }

    // Declared first, so it is built before the other members and destroyed after them.
    test::TestApplication application;
    test::TempFolder folder;
    std::shared_ptr<ViewerModel> model;
    std::shared_ptr<test::FixedTextReader> reader;
};

// -- The title row --

struct TitleCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::string file;
    // Whether the file name counts as a picture's. Such a row expects the picture segment, and
    // also hex mode with a note, since the bytes are no picture.
    bool picture;
    // The switch is wider when it has to hold the third segment.
    int switchWidth;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name in place
// of its raw bytes.
void PrintTo(const TitleCase &row, std::ostream *out)
{
    *out << row.name;
}

// WithParamInterface adds just the parameter, because testing::Test already comes in through
// ViewerSheetTest.
class ViewerSheetTitle : public ViewerSheetTest, public testing::WithParamInterface<TitleCase> {};

TEST_P(ViewerSheetTitle, ShowsThePictureSegmentOnlyForPictureNames)
{
    const TitleCase &row = GetParam();
    // The bytes are the same for each row, so the differences checked below can come only from the
    // file's name.
    const auto sheet = open(file(row.file, "not really a picture"));
    EXPECT_EQ(sheet->size(), ViewerSheet::fixedSize);
    EXPECT_EQ(sheet->nameLabel()->fullText(), QString::fromStdString(row.file));
    EXPECT_EQ(sheet->modeSwitch()->width(), row.switchWidth);
    EXPECT_EQ(sheet->modeButton(Mode::image)->isVisible(), row.picture);
    EXPECT_TRUE(sheet->modeButton(Mode::text)->isVisible());
    EXPECT_TRUE(sheet->modeButton(Mode::hex)->isVisible());
    // A picture name whose bytes are no picture ends in hex with the model's note in orange.
    EXPECT_EQ(sheet->model().mode(), row.picture ? Mode::hex : Mode::text);
    EXPECT_EQ(sheet->noteLabel()->isVisible(), row.picture);

    // "i" on a file that is no picture changes nothing, and is still taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->focus() == Focus::content; }, 5000));
    // The mode is compared for names that are no picture's. For a picture name the key is sent as
    // well, but its effect is not checked.
    const Mode before = sheet->model().mode();
    type(*sheet, 'i');
    if (!row.picture) {
        EXPECT_EQ(sheet->model().mode(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ViewerSheet, ViewerSheetTitle,
    testing::Values(TitleCase{"picture", "photo.jpg", true, ViewerSheet::wideSwitchWidth},
                    TitleCase{"text", "notes.txt", false, ViewerSheet::narrowSwitchWidth},
                    TitleCase{"noExtension", "README", false, ViewerSheet::narrowSwitchWidth}),
    [](const auto &info) { return info.param.name; });

// -- Modes and encodings --

TEST_F(ViewerSheetTest, TheEncodingMenuShowsOnlyInTextModeAndKeepsItsChoice)
{
    // "Grüße" in ISO Latin 1: invalid UTF-8, so the first rendering falls back with the note.
    const auto sheet = open(file("latin.txt", "Gr\xfc\xdf"
                                              "e\n"));
    EXPECT_TRUE(sheet->encodingMenu()->isVisible());
    EXPECT_EQ(sheet->encodingMenu()->currentText(), "UTF-8");
    EXPECT_EQ(sheet->noteLabel()->text(),
              "Some bytes here do not fit this encoding, or the window ends inside a character.");
    EXPECT_EQ(sheet->content()->currentWidget(), sheet->textView());

    QStringList titles;
    // The order counts as well as the titles, because index 2 is chosen below as ISO Latin 1.
    for (int index = 0; index < sheet->encodingMenu()->count(); ++index)
        titles << sheet->encodingMenu()->itemText(index);
    EXPECT_EQ(titles, (QStringList{"UTF-8", "UTF-16", "ISO Latin 1", "Windows 1250", "Mac Roman"}));
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand.
    sheet->encodingMenu()->setCurrentIndex(2);
    emit sheet->encodingMenu()->activated(2);
    EXPECT_EQ(sheet->model().encoding(), ViewerModel::Encoding::isoLatin1);
    EXPECT_EQ(sheet->textView()->toPlainText(), QString::fromUtf8("Grüße\n"));
    // ISO Latin 1 has a character for each of these bytes, so there is nothing left to warn about.
    EXPECT_FALSE(sheet->noteLabel()->isVisible());

    sheet->modeButton(Mode::hex)->click();
    EXPECT_EQ(sheet->model().mode(), Mode::hex);
    EXPECT_FALSE(sheet->encodingMenu()->isVisible());
    EXPECT_EQ(sheet->content()->currentWidget(), sheet->hexView());
    const QAbstractItemModel &rows = *sheet->hexView()->model();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.index(0, 0).data(HexLinesModel::offsetRole), "00000000");
    // The six bytes of the file fill part of one row, and trimmed() drops any spaces around them.
    // In the text column fc, df and the newline 0a each appear as a dot.
    EXPECT_EQ(rows.index(0, 0).data(HexLinesModel::hexRole).toString().trimmed(), "47 72 fc df 65 0a");
    EXPECT_EQ(rows.index(0, 0).data(HexLinesModel::textRole), "Gr..e.");

    sheet->modeButton(Mode::text)->click();
    EXPECT_TRUE(sheet->encodingMenu()->isVisible());
    // The menu was hidden in hex mode but its choice was kept, and the text is still decoded with
    // it.
    EXPECT_EQ(sheet->encodingMenu()->currentText(), "ISO Latin 1");
    EXPECT_EQ(sheet->textView()->toPlainText(), QString::fromUtf8("Grüße\n"));
}

TEST_F(ViewerSheetTest, HexRowsAreTheWindowsLinesWithOffsetsOfEightOrMoreDigits)
{
    // Eight digits is a minimum: 0xabcdef0 has seven and gets one zero in front, while
    // 0x123456789a keeps its ten.
    EXPECT_EQ(HexLinesModel::offsetText(0), "00000000");
    EXPECT_EQ(HexLinesModel::offsetText(0xabcdef0), "0abcdef0");
    EXPECT_EQ(HexLinesModel::offsetText(0x123456789a), "123456789a");

    const auto sheet = open(file("data.bin", test::randomBytes(600'000, 7)));
    type(*sheet, 'h');
    press(*sheet, Qt::Key_End);
    // Offset 337856. The window is full, so it makes 262144 / 16 = 16384 rows.
    ASSERT_EQ(sheet->model().offset(), 600'000 - window);
    const QAbstractItemModel &rows = *sheet->hexView()->model();
    ASSERT_EQ(rows.rowCount(), window / 16);
    const std::vector<HexDump::Line> &lines = sheet->model().hexLines();
    // The first two rows and the last one are compared with the model's own lines, which would
    // show a view that is shifted by a row or cut short.
    for (const int row : {0, 1, static_cast<int>(window / 16) - 1}) {
        const HexDump::Line &line = lines[static_cast<std::size_t>(row)];
        EXPECT_EQ(rows.index(row, 0).data(HexLinesModel::offsetRole), HexLinesModel::offsetText(line.offset));
        EXPECT_EQ(rows.index(row, 0).data(HexLinesModel::hexRole), QString::fromStdString(line.hex));
        EXPECT_EQ(rows.index(row, 0).data(HexLinesModel::textRole), QString::fromStdString(line.text));
    }
    // Lets the list view take the size of one row for the rest instead of measuring 16384 of them.
    EXPECT_TRUE(sheet->hexView()->uniformItemSizes());
}

// -- Buttons --

TEST_F(ViewerSheetTest, MovesThatCannotHappenAreDisabled)
{
    const auto sheet = open(file("data.txt", std::string(600'000, 'x')));
    // Reads the buttons anew at each call, in the order start, back, forward, end.
    const auto enabled = [&] {
        return std::vector<bool>{
            sheet->bottomRow()->startButton()->isEnabled(), sheet->bottomRow()->backButton()->isEnabled(),
            sheet->bottomRow()->forwardButton()->isEnabled(), sheet->bottomRow()->endButton()->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(sheet->bottomRow()->positionLabel()->text(), "bytes 0–262144 of 600000");
    // No term has been typed yet, so there is nothing to find.
    EXPECT_FALSE(sheet->findNextButton()->isEnabled());

    sheet->bottomRow()->endButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().offset() == 600'000 - window; }, 10000));
    // At the last window forward is off because 337856 + 262144 reaches the size of 600000. End
    // stays enabled as long as the size is known, even with the last window showing.
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(sheet->bottomRow()->positionLabel()->text(), "bytes 337856–600000 of 600000");
    sheet->bottomRow()->startButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().offset() == 0 && !model->isLoading(); }, 10000));
    EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, true}));
}

TEST_F(ViewerSheetTest, EndShowsTheFilesLastLinesInTextAndInHex)
{
    // The last line carries the text past the mark, to 600010 bytes, so the checks use
    // lines.size() and not 600000.
    std::string lines;
    for (int number = 1; lines.size() < 600'000; ++number)
        lines += "line " + std::to_string(number) + "\n";
    const auto sheet = open(file("log.txt", lines));
    // A small sheet makes the content taller than its view, which gives the scroll bars a range to
    // move in.
    sheet->resize(700, 500);
    settleFocus(*sheet);
    // A bar without a range has value and maximum both at 0, so equality alone would count as the
    // bottom; the first condition rules that out.
    const auto atBottom = [](const QAbstractScrollArea &area) {
        const QScrollBar &bar = *area.verticalScrollBar();
        return bar.maximum() > 0 && bar.value() == bar.maximum();
    };

    press(*sheet, Qt::Key_End);
    ASSERT_EQ(model->offset(), static_cast<std::int64_t>(lines.size()) - window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return atBottom(*sheet->textView()); }, 10000))
        << "the end of the window shows, not its top";

    // Home first takes the hex view away from the end, so the button has to move the window and
    // scroll again. This half uses the button where the text half used the key.
    type(*sheet, 'h');
    press(*sheet, Qt::Key_Home);
    sheet->bottomRow()->endButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->offset() == static_cast<std::int64_t>(lines.size()) - window; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return atBottom(*sheet->hexView()); }, 10000));
}

TEST_F(ViewerSheetTest, WithoutASizeEndStaysDisabledAndForwardEnabled)
{
    auto service = std::make_shared<test::HookedFileService>();
    // With stat refused the model never learns the size, while opening and reading the file still
    // work.
    service->before = [](std::string_view call, const std::string &) {
        if (call == "stat")
            throw TransferError(TransferErrorCategory::protocolFailure, std::nullopt, "no size here");
    };
    const auto sheet = open(file("data.txt", std::string(1000, 'x')), service);
    EXPECT_EQ(sheet->bottomRow()->positionLabel()->text(), "bytes 0–1000 of an unknown total");
    // End has to be worked out from the size, so it is not offered. Forward stays on because
    // nothing tells the model where the file stops.
    EXPECT_FALSE(sheet->bottomRow()->endButton()->isEnabled());
    EXPECT_TRUE(sheet->bottomRow()->forwardButton()->isEnabled());
    press(*sheet, Qt::Key_Space);
    // The file has 1000 bytes, so the page at 262144 lies past its end and comes back empty: the
    // range starts and ends at the same number. Forward is still offered after that.
    EXPECT_EQ(sheet->bottomRow()->positionLabel()->text(), "bytes 262144–262144 of an unknown total");
    EXPECT_TRUE(sheet->bottomRow()->forwardButton()->isEnabled());
    // Neither the refused stat nor the empty window counts as an error worth a note.
    EXPECT_FALSE(sheet->noteLabel()->isVisible());
}

// -- Keys --

struct KeyCase {
    std::string name;
    // A Qt::Key value, kept as the int that keyAction() takes.
    int key;
    Qt::KeyboardModifiers modifiers;
    // What the key event would carry as text. It decides between "h" and "H" for the same key
    // code.
    QString text;
    // Empty when the key is not one of the sheet's own.
    std::optional<KeyAction> action;
};

void PrintTo(const KeyCase &row, std::ostream *out)
{
    *out << row.name;
}

// keyAction() is static and works from its arguments alone, so these tests need neither a sheet
// nor an application.
class ViewerSheetKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(ViewerSheetKeys, MapAsTheTableSays)
{
    const KeyCase &row = GetParam();
    EXPECT_EQ(ViewerSheet::keyAction(row.key, row.modifiers, row.text), row.action);
}

const Qt::KeyboardModifiers none = Qt::NoModifier;

// The rows without an action mark the limits of the table. Shift, Alt or Meta turns a plain key
// off, while the keypad flag is ignored. A capital "H" does nothing even without Shift, as with
// Caps Lock. Of the Control combinations here just Control+F is taken; Control+C yields no action.
INSTANTIATE_TEST_SUITE_P(
    ViewerSheet, ViewerSheetKeys,
    testing::Values(KeyCase{"space", Qt::Key_Space, none, " ", KeyAction::nextPage},
                    KeyCase{"pageDown", Qt::Key_PageDown, none, "", KeyAction::nextPage},
                    KeyCase{"pageUp", Qt::Key_PageUp, none, "", KeyAction::previousPage},
                    KeyCase{"backspace", Qt::Key_Backspace, none, "\b", KeyAction::previousPage},
                    KeyCase{"delete", Qt::Key_Delete, none, "\x7f", KeyAction::previousPage},
                    KeyCase{"home", Qt::Key_Home, none, "", KeyAction::goToStart},
                    KeyCase{"end", Qt::Key_End, none, "", KeyAction::goToEnd},
                    KeyCase{"f3", Qt::Key_F3, none, "", KeyAction::findNext},
                    KeyCase{"f7", Qt::Key_F7, none, "", KeyAction::focusFind},
                    KeyCase{"one", Qt::Key_1, none, "1", KeyAction::showText},
                    KeyCase{"keypadOne", Qt::Key_1, Qt::KeypadModifier, "1", KeyAction::showText},
                    KeyCase{"four", Qt::Key_4, none, "4", KeyAction::showHex},
                    KeyCase{"h", Qt::Key_H, none, "h", KeyAction::showHex},
                    KeyCase{"i", Qt::Key_I, none, "i", KeyAction::showImage},
                    KeyCase{"n", Qt::Key_N, none, "n", KeyAction::findNext},
                    KeyCase{"slash", Qt::Key_Slash, none, "/", KeyAction::focusFind},
                    KeyCase{"controlF", Qt::Key_F, Qt::ControlModifier, "\x06", KeyAction::focusFind},
                    KeyCase{"shiftH", Qt::Key_H, Qt::ShiftModifier, "H", std::nullopt},
                    KeyCase{"shiftSpace", Qt::Key_Space, Qt::ShiftModifier, " ", std::nullopt},
                    KeyCase{"controlShiftF", Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, "",
                            std::nullopt},
                    KeyCase{"altN", Qt::Key_N, Qt::AltModifier, "n", std::nullopt},
                    KeyCase{"metaHome", Qt::Key_Home, Qt::MetaModifier, "", std::nullopt},
                    KeyCase{"controlC", Qt::Key_C, Qt::ControlModifier, "\x03", std::nullopt},
                    KeyCase{"f", Qt::Key_F, none, "f", std::nullopt},
                    KeyCase{"capitalH", Qt::Key_H, none, "H", std::nullopt},
                    KeyCase{"arrowDown", Qt::Key_Down, none, "", std::nullopt}),
    [](const auto &info) { return info.param.name; });

TEST_F(ViewerSheetTest, KeysOnTheContentPageAndSwitchButTypedInTheFindFieldStayThere)
{
    // 700000 bytes make windows at 0, 262144 and 524288, so two pages forward reach the last one.
    const auto sheet = open(file("data.txt", std::string(700'000, 'x')));
    // Pending refocuses would pull the keyboard out of the find field while the test types in it.
    settleFocus(*sheet);
    ASSERT_EQ(sheet->focus(), Focus::content);
    press(*sheet, Qt::Key_Space);
    EXPECT_EQ(model->offset(), window);
    EXPECT_EQ(sheet->focus(), Focus::content) << "the keyboard stays in the content while the page loads";
    press(*sheet, Qt::Key_PageDown);
    EXPECT_EQ(model->offset(), 2 * window);
    press(*sheet, Qt::Key_Space); // the last window already shows
    // The window at 524288 already covers the end, since 524288 + 262144 is more than 700000, so a
    // further page stays where it is.
    EXPECT_EQ(model->offset(), 2 * window);
    press(*sheet, Qt::Key_Backspace);
    EXPECT_EQ(model->offset(), window);
    press(*sheet, Qt::Key_End);
    EXPECT_EQ(model->offset(), 700'000 - window);
    press(*sheet, Qt::Key_Home);
    EXPECT_EQ(model->offset(), 0);
    // The offset is 0 before and after the key, so the read count is the only sign that it did
    // something.
    const std::int64_t reads = model->readGeneration();
    press(*sheet, Qt::Key_PageUp);
    EXPECT_EQ(model->readGeneration(), reads + 1) << "back at offset 0 reads the window at 0 again";

    type(*sheet, '4');
    EXPECT_EQ(model->mode(), Mode::hex);
    EXPECT_EQ(sheet->focus(), Focus::content);
    type(*sheet, '1');
    EXPECT_EQ(model->mode(), Mode::text);

    type(*sheet, '/');
    EXPECT_EQ(sheet->focus(), Focus::find);
    // Each of these characters is a key of the sheet when the content has the keyboard. In the
    // field they must be inserted as text and leave mode and offset alone.
    for (const char character : std::string("n/h1 "))
        type(*sheet, character);
    EXPECT_EQ(sheet->findField()->text(), "n/h1 ");
    // The model's term follows the typing, without Return being pressed.
    EXPECT_EQ(model->finding().term, "n/h1 ");
    EXPECT_EQ(model->mode(), Mode::text);
    EXPECT_EQ(model->offset(), 0);
    EXPECT_TRUE(sheet->findNextButton()->isEnabled());

    // Back to the content first; otherwise the find field would already have the focus and the key
    // would prove nothing.
    sheet->textView()->setFocus();
    press(*sheet, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(sheet->focus(), Focus::find);
    sheet->textView()->setFocus();
    press(*sheet, Qt::Key_F7);
    EXPECT_EQ(sheet->focus(), Focus::find);
}

TEST_F(ViewerSheetTest, FindMovesTheWindowToTheMatchAndReportsWhatItFound)
{
    std::string bytes(900'000, '.');
    // The only match, in the middle of dots, so the 64 bytes shown before it are known exactly.
    bytes.replace(500'000, 6, "needle");
    const auto sheet = open(file("data.txt", bytes));
    sheet->findField()->setFocus();
    QTest::keyClicks(sheet->findField(), "needle");
    QTest::keyClick(sheet->findField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->finding().lastHit == 500'000; }, 10000));
    // 499936, which is why the text begins with 64 dots and then the word.
    EXPECT_EQ(model->offset(), 500'000 - 64);
    EXPECT_TRUE(sheet->textView()->toPlainText().startsWith(QString(64, u'.') + "needle"));
    // A match found without wrapping needs no note.
    EXPECT_FALSE(sheet->searchNoteLabel()->isVisible());
    EXPECT_TRUE(sheet->isVisible()) << "Return in the find field finds and does not close";

    // From the content: "n" finds again, wrapping to the start.
    sheet->textView()->setFocus();
    type(*sheet, 'n');
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->searchNoteLabel()->text() != "Searching…"; }, 10000));
    // The search goes on after the hit at 500000, finds nothing up to the end, and meets the same
    // single match again from the start.
    EXPECT_EQ(sheet->searchNoteLabel()->text(), "Wrapped to the start.");
    EXPECT_TRUE(sheet->searchNoteLabel()->isVisible());

    // Typed behind the "needle" that is still in the field, which makes the term "needlex".
    QTest::keyClicks(sheet->findField(), "x");
    sheet->findNextButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->searchNoteLabel()->text() != "Searching…"; }, 10000));
    EXPECT_EQ(sheet->searchNoteLabel()->text(), "“needlex” is not in this file.");
}

TEST_F(ViewerSheetTest, EscapeClosesTheSheetAndStopsTheRunningFind)
{
    test::ReaderGate gate;
    auto service = std::make_shared<test::HookedFileService>();
    // The hook goes in before the sheet opens, but the gate holds nothing until holdNext() is
    // called, so the first window loads as usual.
    service->before = gate.hook();
    std::string bytes(300'000, '.');
    // Lies past the first window of 262144 bytes. A find that was allowed to finish would set
    // lastHit to 290000 and move the window, which the checks at the end would notice.
    bytes.replace(290'000, 4, "mark");
    const auto sheet = open(file("data.txt", bytes), service);
    model->setSearchTerm("mark");
    gate.holdNext(1);
    sheet->findField()->setFocus();
    QTest::keyClick(sheet->findField(), Qt::Key_Return);
    // The find must have reached its held read before Escape is sent; otherwise the test might
    // stop a search that had not begun reading.
    ASSERT_TRUE(gate.awaitHeld(1));
    EXPECT_EQ(model->finding().note, "Searching…");

    QTest::keyClick(sheet->findField(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_FALSE(model->finding().work.isValid()) << "the sheet let go of the find";
    // The reading resumes when the sheet is already closed, so a late result would have its chance
    // to change the model.
    gate.release();
    // The stopped find changes nothing once its reading ends.
    ASSERT_TRUE(test::backgroundWorkSettled());
    // The model still looks as it did when the find began, including the "Searching…" note.
    EXPECT_EQ(model->finding().lastHit, std::nullopt);
    EXPECT_EQ(model->offset(), 0);
    EXPECT_EQ(model->finding().note, "Searching…");
}

// -- Focus and loading --

TEST_F(ViewerSheetTest, TheContentTakesTheKeyboardBackWhileTheSheetSettles)
{
    // settleFocus() is left out on purpose here, because the test needs a refocus that is still
    // pending.
    const auto sheet = open(file("notes.txt", "hello\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->focus() == Focus::content; }, 5000));
    // The field gets the focus for a moment and then loses it to the content. Tests that type into
    // the sheet after moving the focus wait for the pending refocuses for this reason.
    sheet->findField()->setFocus();
    ASSERT_EQ(sheet->focus(), Focus::find);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->focus() == Focus::content; }, 5000))
        << "a click into the find field in the first second can lose the keyboard";
}

TEST_F(ViewerSheetTest, ASpinnerShowsWhileAWindowIsRead)
{
    test::ReaderGate gate;
    auto service = std::make_shared<test::HookedFileService>();
    service->before = gate.hook();
    const auto sheet = open(file("data.txt", std::string(600'000, 'x')), service);
    // Set after open(), whose own wait needs the first window to be read. The next read, started
    // by the forward button, is the one held.
    gate.holdNext(1);
    sheet->bottomRow()->forwardButton()->click();
    ASSERT_TRUE(gate.awaitHeld(1));
    EXPECT_TRUE(model->isLoading());
    // The spinner sits on a page of its own in the stack, so its parent is the page to expect
    // while the read is held.
    EXPECT_EQ(sheet->content()->currentWidget(), sheet->loadingIndicator()->parentWidget());
    EXPECT_TRUE(sheet->loadingIndicator()->isVisible());
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isLoading(); }, 10000));
    // When the read ends the stack returns to the text view, which matches the mode.
    EXPECT_EQ(sheet->content()->currentWidget(), sheet->textView());
    EXPECT_EQ(model->offset(), window);
}

// -- Pictures --

TEST_F(ViewerSheetTest, APictureShowsFittedAndItsTextCanBeReadAndCopied)
{
    const auto sheet = open(file("scan.png", test::pictureWithWords("Invoice 42")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->picture().image.has_value() && !model->isLoading(); }, 10000));
    EXPECT_EQ(model->mode(), Mode::image);
    EXPECT_EQ(sheet->content()->currentWidget()->isAncestorOf(sheet->picturePage()->pictureArea()), true);
    EXPECT_FALSE(sheet->encodingMenu()->isVisible());
    EXPECT_LE(sheet->picturePage()->picture()->width(), ViewerSheet::maxPictureWidth);
    // The picture is 900 by 160, and scaling has to keep that shape: a width of 450 would call for
    // a height of 80. One pixel is allowed for rounding.
    EXPECT_NEAR(sheet->picturePage()->picture()->height(),
                sheet->picturePage()->picture()->width() * 160.0 / 900, 1);
    EXPECT_TRUE(sheet->bottomRow()->recognizeButton()->isVisible());
    EXPECT_EQ(sheet->bottomRow()->recognizeButton()->toolTip(),
              "Reads the text in this picture on this computer.");
    EXPECT_FALSE(sheet->picturePage()->recognizedPanel()->isVisible());

    sheet->bottomRow()->recognizeButton()->click();
    // Checked right after the click without a wait, so the button must be off and the spinner on
    // before the reader has answered. This keeps a second click from starting another reading.
    EXPECT_FALSE(sheet->bottomRow()->recognizeButton()->isEnabled());
    EXPECT_TRUE(sheet->bottomRow()->recognizingIndicator()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->picture().isRecognizing; }, 10000));
    EXPECT_TRUE(sheet->bottomRow()->recognizeButton()->isEnabled());
    EXPECT_FALSE(sheet->bottomRow()->recognizingIndicator()->isVisible());
    ASSERT_TRUE(sheet->picturePage()->recognizedPanel()->isVisible());
    EXPECT_EQ(sheet->picturePage()->recognizedView()->toPlainText(), "Invoice 42\nPaid");
    // The reader gets the file's full contents, not the fitted picture on screen.
    EXPECT_EQ(reader->seenBytes, std::filesystem::file_size(folder / "scan.png")) << "the picture's bytes";
    sheet->picturePage()->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *model->picture().recognizedText);

    // The panel and the button belong to the picture.
    type(*sheet, 'h');
    // The panel is hidden in hex mode but the recognised text is kept, so going back to the
    // picture shows it again without a new reading.
    EXPECT_FALSE(sheet->picturePage()->recognizedPanel()->isVisible());
    EXPECT_FALSE(sheet->bottomRow()->recognizeButton()->isVisible());
    type(*sheet, 'i');
    EXPECT_TRUE(sheet->picturePage()->recognizedPanel()->isVisible());
}

TEST_F(ViewerSheetTest, APictureTooLargeToReadShowsItsBytesWithTheNote)
{
    const std::string path = (folder / "huge.png").string();
    // Written by hand instead of through file(), and enlarged before the sheet opens it. The front
    // of the file stays a valid picture and zeros follow, so size alone decides.
    test::writeBytes(path, test::bytesOf(test::pictureWithWords("x")));
    std::filesystem::resize_file(path, ViewerModel::maxPictureBytes + 1);
    const auto sheet = open(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->mode() == Mode::hex; }, 10000));
    EXPECT_EQ(sheet->noteLabel()->text(), "This picture is larger than 32 MB; showing its bytes instead.");
    EXPECT_TRUE(sheet->noteLabel()->isVisible());
    EXPECT_EQ(sheet->content()->currentWidget(), sheet->hexView());
    // The switch has to follow a mode that the model chose by itself, without a click.
    EXPECT_TRUE(sheet->modeButton(Mode::hex)->isChecked());
    EXPECT_FALSE(sheet->bottomRow()->recognizeButton()->isVisible());
}

} // namespace
} // namespace corvane
