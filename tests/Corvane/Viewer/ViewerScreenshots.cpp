// The viewer sheet and quick view as users see them: text, hex, a find that wrapped, a UTF-16 file read as
// UTF-8 with the note, a picture with its recognised text, a picture too large to read, a window that could
// not be read, and quick view beside a listing on a text, on a picture, and in the narrowest main window.

#include "Corvane/App/AppModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Shared/WindowRequests.h"

#include "Corvane/CorvaneApp.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/Viewer/QuickPreview.h"
#include "Corvane/Viewer/QuickViewPane.h"
#include "Corvane/Viewer/ViewerSheet.h"
#include "Corvane/Widgets/IconTheme.h"
#include "LocalFS/LocalFileService.h"
#include "OnDeviceAssistant/OnDeviceAssistant.h"
#include "TransferCore/TransferError.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/Corvane/Viewer/ViewerTestSupport.h"
#include "tests/TransferCore/Execution/HookedFileService.h"
#include "tests/support/Screenshot.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

using Mode = ViewerModel::Mode;

// Shared by the viewer and quick view pictures, so its content has to suit the finds in
// TextHexAndFind. The word "port" stands in it three times (the field, the "port=" literal and
// settings.port), and "password" does not occur. Editing the text can change which notes those
// pictures show.
const std::string sourceText = R"(// Reads the settings file and hands back what it holds.
#include <fstream>
#include <string>

struct Settings {
    std::string server = "files.example.net";
    int port = 22;
    bool keepAlive = true;
};

Settings readSettings(const std::string &path)
{
    Settings settings;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("server="))
            settings.server = line.substr(7);
        else if (line.starts_with("port="))
            settings.port = std::stoi(line.substr(5));
    }
    return settings;
}
)";

// A test writes a file with file(), opens it with open(), which returns once the content has
// arrived, and hands the sheet to shoot(). The pictures are saved and not compared with stored
// ones, so a test fails here on a timeout or a picture that was not saved, not on a changed look.
class ViewerScreenshots : public testing::Test {
protected:
    // GoogleTest builds the fixture before it calls SetUp, so the application member already
    // exists when the icons are installed.
    void SetUp() override { IconTheme::install(); }

    std::string file(const std::string &name, const std::string &bytes)
    {
        const std::filesystem::path path = home.home() / "files" / name;
        test::writeFile(path, bytes);
        return path.string();
    }

    // Without a service the file is read through LocalFileService. The wait uses EXPECT because
    // ASSERT returns without a value and cannot stand in a function that returns the sheet; after
    // a timeout the test goes on and still takes its picture.
    std::unique_ptr<ViewerSheet> open(const std::string &path, std::shared_ptr<FileService> service = nullptr)
    {
        auto model = std::make_shared<ViewerModel>(
            QString::fromStdString(std::filesystem::path(path).filename()), path,
            service ? std::move(service) : std::make_shared<LocalFileService>());
        auto sheet = std::make_unique<ViewerSheet>(model);
        sheet->show();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The generation check keeps the wait from ending before a first read has taken
                // place. A picture name needs more than its first window: either the decoded image
                // is there, or the model has given up on it and gone over to hex. A refused read
                // has to count as well, since the locked.log case waits here too.
                return model->readGeneration() > 0 && !model->isLoading() &&
                       (!model->isImage() || model->picture().image || model->mode() == Mode::hex);
            },
            10000));
        return sheet;
    }

    // Lets the widget settle before it is captured; an empty result from saveScreenshot means that
    // no picture was saved.
    static void shoot(QWidget &widget, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(widget, name).isEmpty());
    }

    // Members are built in this order and destroyed in reverse, so the home folder is there before
    // the application starts and outlives it.
    test::AppHome home;
    test::TestApplication application;
};

TEST_F(ViewerScreenshots, TextHexAndFind)
{
    const auto sheet = open(file("ReadSettings.cpp", sourceText));
    shoot(*sheet, QStringLiteral("viewer-text"));
    sheet->model().setMode(Mode::hex);
    shoot(*sheet, QStringLiteral("viewer-hex"));
    sheet->model().setMode(Mode::text);

    // The picture needs the term in the field and the search takes it from the model, so both are
    // set.
    sheet->findField()->setText(QStringLiteral("port"));
    sheet->model().setSearchTerm(QStringLiteral("port"));
    // Three finds step through the three matches of "port" in sourceText; the fourth has none left
    // after the last one and wraps, which is the note the picture is meant to show.
    for (int find = 0; find < 4; ++find) {
        sheet->model().findNext();
        // The note leaves "Searching…" when the search ends, but the window around the match may
        // still be loading, hence the second wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().finding().note != "Searching…"; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->model().isLoading(); }, 10000));
    }
    shoot(*sheet, QStringLiteral("viewer-find-wrapped"));
    sheet->model().setSearchTerm(QStringLiteral("password"));
    sheet->model().findNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().finding().note != "Searching…"; }, 10000));
    shoot(*sheet, QStringLiteral("viewer-find-missing"));
}

TEST_F(ViewerScreenshots, Utf16WithTheFallbackNoteAndThenDecoded)
{
    const QString text = QStringLiteral("Zażółć gęślą jaźń\nGrüße aus Köln\n");
    QByteArray bytes("\xff\xfe", 2);
    // utf16() gives code units in the machine's byte order, which agrees with the ff fe mark on a
    // little-endian machine. size() counts units, not bytes: the 33 units here make 66 bytes, 68
    // with the mark.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const auto sheet = open(file("greeting-utf16.txt", bytes.toStdString()));
    // The sheet starts in UTF-8, where the byte ff cannot occur, so this picture shows the note;
    // the next one shows the same bytes once the encoding is chosen.
    shoot(*sheet, QStringLiteral("viewer-utf16-fallback"));
    sheet->model().setEncoding(ViewerModel::Encoding::utf16);
    shoot(*sheet, QStringLiteral("viewer-utf16-decoded"));
}

TEST_F(ViewerScreenshots, APictureWithItsRecognisedText)
{
    const auto sheet = open(file(
        "receipt.png", test::pictureWithWords(QStringLiteral("Invoice 42 paid"), {1200, 300}, Qt::white)));
    shoot(*sheet, QStringLiteral("viewer-picture"));
    sheet->model().recognizeText(
        std::shared_ptr<const ImageTextReader>(OnDeviceAssistant::makeImageTextReader()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->model().picture().recognizedText.has_value(); }, 60000));
    shoot(*sheet, QStringLiteral("viewer-picture-recognised"));
}

TEST_F(ViewerScreenshots, APictureTooLargeAndAWindowThatCouldNotBeRead)
{
    const std::string huge =
        file("panorama.png", test::pictureWithWords(QStringLiteral("x"), {64, 64}, Qt::white));
    // Growing the file keeps the valid picture at its front and fills the rest with zeros. One
    // byte over the limit is enough, so size alone turns the picture away.
    std::filesystem::resize_file(huge, ViewerModel::maxPictureBytes + 1);
    const auto large = open(huge);
    shoot(*large, QStringLiteral("viewer-picture-too-large"));

    auto service = std::make_shared<test::HookedFileService>();
    // Throws for openReader and lets other calls pass, so the failure comes from reading the
    // file's content.
    service->before = [](std::string_view call, const std::string &) {
        if (call == "openReader")
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt,
                                "Permission denied: the file could not be opened for reading.");
    };
    const auto failed = open(file("locked.log", "secret"), service);
    shoot(*failed, QStringLiteral("viewer-read-failed"));
}

// Photographs the whole main window instead of a sheet. SetUp fills the home folder first; the
// test then builds the CorvaneApp, waits for the listings with showListed(), switches quick view
// on and moves the left cursor from entry to entry.
class QuickViewScreenshots : public ViewerScreenshots {
protected:
    void SetUp() override
    {
        // The override replaces the base SetUp, so the icons are installed only if it is called
        // here.
        ViewerScreenshots::SetUp();
        for (const char *name : {"Documents", "Pictures", "Projects"})
            std::filesystem::create_directories(home.home() / name);
        test::writeFile(home.home() / "ReadSettings.cpp", sourceText);
        test::writeFile(home.home() / "beach.png",
                        test::pictureWithWords(QStringLiteral("Beach"), {1600, 1000}, QColor(120, 190, 230)));
        test::writeFile(home.home() / "archive.tar", std::string(2048, '\0'));
    }

    void showListed(CorvaneApp &app)
    {
        app.mainWindow().show();
        // Both sides appear in the pictures, so neither may still be loading. A timeout ends this
        // helper and marks the test failed, but control returns to the caller.
        for (PaneTabsModel *side : {&app.model().sides().left(), &app.model().sides().right()})
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return side->currentTab().entries().content().kind != PaneContent::Kind::loading; },
                10000));
    }

    // The parent row flag is cleared first so that the named entry holds the cursor. The cursor is
    // a copy: moveTo() changes nothing in the pane until setCursor() puts it back.
    static void cursorOn(PaneModel &pane, const std::string &name)
    {
        pane.selection().setIsOnParentRow(false);
        ListingCursor cursor = pane.selection().cursor();
        cursor.moveTo(name);
        pane.selection().setCursor(cursor);
    }

    static QuickViewPane &quickView(CorvaneApp &app)
    {
        // findChild returns null when there is no such child, so the window must already hold a
        // QuickViewPane.
        return *app.mainWindow().findChild<QuickViewPane *>();
    }
};

TEST_F(QuickViewScreenshots, BesideAListingOnATextAPictureAndAnotherFile)
{
    CorvaneApp app(CorvaneApp::Tray::missing);
    showListed(app);
    AppModel &model = app.model();
    // The cursor moves below are all in the left pane, so that side gets the focus before quick
    // view is switched on.
    model.sides().setFocusedPaneIsLeft(true);
    model.requests().setQuickViewActive(true);
    QuickViewPane &pane = quickView(app);
    cursorOn(model.sides().left().currentTab(), "ReadSettings.cpp");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.preview()->shownKind().has_value(); }, 10000));
    shoot(app.mainWindow(), QStringLiteral("quickview-text"));

    cursorOn(model.sides().left().currentTab(), "beach.png");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.preview()->shownKind().has_value(); }, 10000));
    shoot(app.mainWindow(), QStringLiteral("quickview-picture"));

    cursorOn(model.sides().left().currentTab(), "archive.tar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.preview()->shownKind().has_value(); }, 10000));
    shoot(app.mainWindow(), QStringLiteral("quickview-other"));

    cursorOn(model.sides().left().currentTab(), "Projects");
    // No shownKind() is awaited for a folder; the settling inside shoot() is the only wait before
    // this picture.
    shoot(app.mainWindow(), QStringLiteral("quickview-folder"));

    // The narrowest window: quick view keeps its width, the listing gives way.
    app.mainWindow().resize(MainWindow::minimumWindowSize);
    cursorOn(model.sides().left().currentTab(), "ReadSettings.cpp");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.preview()->shownKind().has_value(); }, 10000));
    shoot(app.mainWindow(), QStringLiteral("quickview-narrow"));

    // Sets just the flag on the tab, with no server behind it, and it is taken back before the app
    // is destroyed.
    model.sides().left().currentTab().setIsRemote(true);
    shoot(app.mainWindow(), QStringLiteral("quickview-server"));
    model.sides().left().currentTab().setIsRemote(false);
}

} // namespace
} // namespace corvane
