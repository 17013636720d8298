/*
 * Brings the pane's sheets and the tags menu into chosen states and saves a picture of each. A
 * test builds a sheet with callbacks that mostly do nothing, shows it, edits it through its
 * controls and saves after each state worth seeing. A save checks only that a picture was written;
 * it compares the picture with nothing, so the look is left to a person. Where a state depends on
 * work in the background, the test first waits for that work to end or holds it at a known point.
 */
#include "Corvane/Sheets/AttributeSheet.h"
#include "Corvane/Sheets/CommentSheet.h"
#include "Corvane/Sheets/FinderTagsMenu.h"
#include "Corvane/Sheets/MaskSheet.h"
#include "Corvane/Sheets/NameSheet.h"
#include "Corvane/Sheets/PermissionsSheet.h"
#include "Corvane/Sheets/RenameSheet.h"
#include "Corvane/Volumes/DrivesSheet.h"
#include "Corvane/Widgets/IconTheme.h"

#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Assistant/AssistantSupport.h"
#include "LocalFS/FinderTags.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Listing/SelectionMask.h"
#include "tests/Corvane/Assistant/FakeAssistant.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/HeldListingService.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The pane's sheets as a user first meets them, and in the states that say something is wrong.
class SheetsScreenshot : public testing::Test {
protected:
    // Runs after the members are constructed, so the application object already exists when the
    // icon theme is installed.
    SheetsScreenshot() { IconTheme::install(); }

    // The wait makes sure the window is really on screen before a picture is taken. A failed
    // ASSERT returns from this helper only, so the test is marked failed but its body goes on.
    static void show(QWidget &sheet)
    {
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }

    // Replaces the field's text as typing does, so the sheet hears of it as of an edit.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    // Settles the window first, so that the picture shows the state after the last edit. An empty
    // result means that no picture was saved.
    static void save(QWidget &sheet, const QString &name)
    {
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(sheet, name).isEmpty()) << name.toStdString();
    }

    test::TestApplication application;
};

TEST_F(SheetsScreenshot, NameSheetWithAndWithoutARuleMessage)
{
    NameSheet sheet("New Folder", "Create", "Reports",
                    [](const QString &) { return std::optional<QString>(); });
    show(sheet);
    save(sheet, "sheet-name");
    // The slash breaks a naming rule, which brings up the message for the second picture.
    type(sheet.findChild<QLineEdit *>(), "2026/03");
    save(sheet, "sheet-name-refused");
}

TEST_F(SheetsScreenshot, PermissionsSheet)
{
    // The leading 4 is the set-user-ID bit, which lies outside the nine permission bits.
    PermissionsSheet sheet("deploy.sh", 04755, [](std::uint16_t) { return std::optional<QString>(); });
    show(sheet);
    save(sheet, "sheet-permissions");
}

TEST_F(SheetsScreenshot, RenameSheetUnchangedAndWithProblems)
{
    std::vector<RenamePlan::Source> sources;
    std::vector<std::string> existing{"holiday-1.jpg"}; // in the folder, but not marked
    for (const char *name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "notes.txt", "scan.pdf"}) {
        sources.push_back({name, std::nullopt});
        existing.emplace_back(name);
    }
    RenameSheet sheet(
        sources, existing, [](std::vector<RenamePlan::Entry>) {}, lazyAssistantState(nullptr));
    show(sheet);
    // Taken before any edit, while the names are still unchanged.
    save(sheet, "sheet-rename");
    // The counter's first name is taken by a file left unmarked; a fixed name for every file collides.
    type(sheet.patternEdit(), "holiday-[C].[E]");
    save(sheet, "sheet-rename-counter");
    // Without a counter or an extension in the pattern, all five files would get the same name.
    type(sheet.patternEdit(), "holiday");
    save(sheet, "sheet-rename-problems");
}

// Only builds entries and joined paths and never touches the disk, so it serves for a path on a
// server as well as for a local folder.
std::vector<AttributeChange::Target> attributeTargets(const std::filesystem::path &folder)
{
    std::vector<AttributeChange::Target> targets;
    for (const auto &[name, kind] :
         {std::pair{"build", RemoteEntry::Kind::directory}, std::pair{"deploy.sh", RemoteEntry::Kind::file},
          std::pair{"README.md", RemoteEntry::Kind::file}})
        targets.push_back({RemoteEntry{name, kind, {}, {}, {}}, (folder / name).string()});
    return targets;
}

TEST_F(SheetsScreenshot, AttributeSheetOnThisComputer)
{
    const test::TempFolder folder;
    // Two nested folders with forty files give the recursive count something to find. Of the three
    // targets only "build" is created on disk.
    std::filesystem::create_directories(folder / "build" / "objects");
    for (int index = 0; index < 40; ++index)
        std::ofstream(folder / "build" / "objects" / ("part" + std::to_string(index) + ".o"));
    const auto disk = std::make_shared<LocalFileService>();
    AttributeSheet sheet(
        attributeTargets(folder.path()), [disk] { return disk; }, Place::thisMachine(),
        [](AttributeChange) {});
    show(sheet);
    save(sheet, "sheet-attributes");

    // Changes two bits, the date and the scope before counting, so that one picture shows all
    // these controls in use.
    sheet.bitChoice("Group Write")->setCurrentIndex(1);
    sheet.bitChoice("Others Read")->setCurrentIndex(2);
    sheet.dateBox()->click();
    // A fixed date keeps the picture the same from run to run.
    sheet.dateEdit()->setDateTime(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    sheet.recursiveBox()->click();
    sheet.foldersBox()->click();
    sheet.countButton()->click();
    // Counting goes on while the event loop runs, so the picture has to wait for its end to show
    // the result.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.isCounting(); }));
    save(sheet, "sheet-attributes-counted");
}

TEST_F(SheetsScreenshot, AttributeSheetOnAServerWhileCounting)
{
    // This service holds its listings back until told to go on, which keeps the sheet in its
    // counting state for as long as the picture takes.
    const auto service = std::make_shared<test::HeldListingService>();
    AttributeSheet sheet(
        attributeTargets("/srv/www"), [service] { return service; },
        Place::onServer(Endpoint{"files.example", 22, TransferProtocol::sftp}, std::nullopt, "/srv/www"),
        [](AttributeChange) {});
    show(sheet);
    save(sheet, "sheet-attributes-server");
    sheet.recursiveBox()->click();
    sheet.countButton()->click();
    // Waits until the count has really asked for a listing; before that, the sheet might not yet
    // be at the point the picture is meant to show.
    ASSERT_TRUE(service->awaitListings(1));
    save(sheet, "sheet-attributes-server-counting");
    // Lets the held listing finish, so that no count is left waiting when the sheet is destroyed.
    service->releaseEverything();
}

TEST_F(SheetsScreenshot, CommentSheetEmptyGrownAndFailed)
{
    const test::TempFolder folder;
    std::ofstream(folder / "Quarterly figures.numbers") << "x";
    CommentSheet empty("Quarterly figures.numbers", "", CommentSheet::savingTo(std::nullopt));
    show(empty);
    save(empty, "sheet-comment");

    const QString longName =
        "2026-03-14 board meeting minutes, with the appendices and every budget table.pdf";
    // The folder "missing" is never created, so saving the comment there fails and gives the
    // failure picture. The long file name and the long text stretch the sheet in both directions.
    CommentSheet grown(
        longName,
        "Sent to the board on Friday.\nAwaiting the treasurer's corrections to table 4.\nDo not "
        "share outside the office before the meeting; the figures are not final and the auditors "
        "have not seen them yet.",
        CommentSheet::savingTo((folder / "missing" / "minutes.pdf").string()));
    show(grown);
    save(grown, "sheet-comment-long");
    grown.confirmButton()->click();
    // The failure arrives after the click, so the picture waits for its text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grown.failure().isEmpty(); }));
    save(grown, "sheet-comment-failed");

    grown.commentEdit()->setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    save(grown, "sheet-comment-eight-lines");
}

TEST_F(SheetsScreenshot, TagsMenuWithTheTagsEveryItemCarries)
{
    const test::TempFolder folder;
    std::vector<std::string> paths;
    for (const char *name : {"photo-1.jpg", "photo-2.jpg"}) {
        std::ofstream(folder / name) << "x";
        paths.push_back((folder / name).string());
    }
    // Green is set on both files and Blue only on the first, so the menu has one tag that every
    // item carries and one that only some do.
    FinderTags::setTag("Green", true, paths);
    FinderTags::setTag("Blue", true, {paths[0]});
    QWidget owner;
    owner.resize(300, 300);
    show(owner);
    // Declared after its owner, so it is destroyed first, while the widget it was given still
    // exists.
    FinderTagsMenu menu(
        paths, &owner, [](std::optional<QString>) {}, &owner);
    // The marks are read in the background; opening the menu earlier could show it without them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.marksRead(); }));
    menu.popup(owner.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    save(menu, "menu-tags");
}

TEST_F(SheetsScreenshot, MaskSheets)
{
    const std::vector<std::string> names{"IMG_1.jpg", "IMG_2.jpg", "notes.txt", "song.mp3", "b.png"};
    // Counts with the same matching as the mask tests. The names are captured by reference and
    // have to outlive both sheets, which they do by being declared first.
    const auto count = [&names](const QString &mask) {
        return static_cast<std::int64_t>(SelectionMask::matchingNames(mask.toStdString(), names).size());
    };
    MaskSheet select(MaskSheet::Purpose::select, count, [](const QString &) {});
    show(select);
    save(select, "sheet-mask-select");
    // No name ends in .zip, so this is the state with a count of 0; the empty mask after it gets
    // its own picture.
    type(select.maskEdit(), "*.zip");
    save(select, "sheet-mask-no-match");
    type(select.maskEdit(), "");
    save(select, "sheet-mask-empty");

    auto assistant = std::make_shared<test::FakeAssistant>();
    assistant->masks = [](std::string_view) { return MaskDraft{"*.jpg *.png", std::nullopt}; };
    MaskSheet deselect(
        MaskSheet::Purpose::deselect, count, [](const QString &) {}, lazyAssistantState(assistant));
    show(deselect);
    save(deselect, "sheet-mask-deselect-assistant");
    // The draft's patterns match IMG_1.jpg, IMG_2.jpg and b.png, so the filled sheet counts 3.
    deselect.requestField()->requestEdit()->setText("the pictures");
    deselect.requestField()->startFill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deselect.requestField()->isWorking(); }));
    save(deselect, "sheet-mask-deselect-filled");
    // The sheet keeps using the same fake assistant, so replacing its answer is enough for the
    // next fill. The request text stays as it was, and the first fill has already ended.
    assistant->masks = [](std::string_view) { return MaskDraft{}; };
    deselect.requestField()->startFill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !deselect.requestField()->isWorking(); }));
    save(deselect, "sheet-mask-deselect-nothing-found");
}

TEST_F(SheetsScreenshot, DrivesSheet)
{
    // The path is passed twice because the volume takes it in two places. Free space is optional,
    // and the share below has none to show.
    const auto volume = [](const char *path, const char *name, std::optional<std::int64_t> free) {
        return DrivesSheet::Volume{path, name, path, free, std::nullopt, false, false};
    };
    // Free space runs from millions to hundreds of billions of bytes, so the picture shows small
    // and large amounts side by side. The name after the list is that of the second volume.
    DrivesSheet sheet({volume("/", "System", 182'400'000'000), volume("/home", "Home", 41'000'000),
                       volume("/media/usb", "A removable stick with a rather long label", 3'900'000'000),
                       volume("/mnt/share", "Share", std::nullopt)},
                      std::string("Home"), [](const DrivesSheet::Volume &) {});
    show(sheet);
    save(sheet, "sheet-drives");
    // Rows count from 0, so this moves the choice to the third one.
    sheet.list()->setCurrentRow(2);
    save(sheet, "sheet-drives-other-chosen");

    // The name passed after the list has to repeat the long label exactly to refer to that volume.
    DrivesSheet narrow(
        {volume("/", "System", 182'400'000'000),
         volume("/media/usb", "A removable stick with a label far too long to be shown whole here",
                3'900'000'000)},
        std::string("A removable stick with a label far too long to be shown whole here"),
        [](const DrivesSheet::Volume &) {});
    show(narrow);
    save(narrow, "sheet-drives-long-name");

    // No volumes and no name: the sheet must still open and have something to draw.
    DrivesSheet empty({}, std::nullopt, [](const DrivesSheet::Volume &) {});
    show(empty);
    save(empty, "sheet-drives-empty");
}

} // namespace
} // namespace corvane
