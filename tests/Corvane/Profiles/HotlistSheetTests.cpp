// The "Go to" sheet driven as a user drives it: typing in the filter, Up, Down and Return in it, clicks and
// double clicks on rows, its buttons and keys, and lists that change while it shows.

#include "Corvane/Profiles/HotlistSheet.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace corvane {
namespace {

// Drives the sheet alone, without a model: the fixture builds it from given lists and hands it
// actions that note their calls as texts. Keys go to the filter field and clicks to the list, and
// the tests then compare three things: the rows the sheet holds, the lines its list widget draws,
// and the calls noted. Selection is checked as an id, since rows move when the filter or the lists
// change. This id belongs to the one server the fixture knows by name.
const Uuid webID = Uuid::random();
const FavoritePath www{Uuid::random(), webID, "www", "/var/www", std::nullopt};
// The label differs from the folder's name, so a test can tell whether a filter met the label or
// the path.
const FavoritePath logs{Uuid::random(), webID, "Logs", "/var/log/nginx", "/home/ana/logs"};
// Its server is no longer saved.
const FavoritePath orphan{Uuid::random(), Uuid::random(), "backup", "/srv/backup", std::nullopt};

// Holds one sheet at a time, with the calls it made. A test may show a second sheet, which
// replaces the first, but `calls` goes on growing until the test clears it.
class HotlistSheetTest : public testing::Test {
protected:
    // A sheet over `lists` whose actions write what they were asked into `calls`, shown.
    HotlistSheet &show(HotlistSheet::Lists lists)
    {
        HotlistSheet::Actions actions;
        actions.profileName = [](const Uuid &id) {
            return id == webID ? QStringLiteral("Web") : QStringLiteral("a server");
        };
        actions.addCurrent = [this] { calls.push_back("add"); };
        // Plays the part of the sheet's owner: it takes the path out of its own list and hands the
        // new list back while the click is still being handled, so the row is gone when click()
        // returns.
        actions.removeLocal = [this](const std::string &path) {
            calls.push_back("remove " + path);
            std::erase(locals, path);
            sheet->setLocalFavorites(locals);
        };
        actions.openFavorite = [this](const FavoritePath &favorite) {
            calls.push_back("favorite " + favorite.label);
        };
        actions.openLocal = [this](const std::string &path) { calls.push_back("local " + path); };
        actions.openRecent = [this](const std::string &path) { calls.push_back("recent " + path); };
        // Copied before the next line moves `lists` away.
        locals = lists.localFavorites;
        sheet = std::make_unique<HotlistSheet>(std::move(lists), std::move(actions));
        sheet->show();
        sheet->activateWindow();
        // Key presses and the focus checks need an active window, not just a visible one.
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        return *sheet;
    }
    // Seven rows in three sections. "/home/ana/Projects" is both a local favourite and a recent
    // folder, which shows whether the two rows are kept apart.
    HotlistSheet &showAll()
    {
        return show({{www, logs, orphan},
                     {"/home/ana/Projects", "/home/ana/Música"},
                     {"/home/ana/Projects", "/tmp"}});
    }

    QLineEdit &filter() const { return *sheet->filterField(); }
    // Typed key by key; text that no key of the test keyboard gives is entered as an input method would.
    void type(const QString &text) const
    {
        if (std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x80; }))
            QTest::keyClicks(&filter(), text);
        else
            filter().insert(text);
    }
    void press(Qt::Key key) const { QTest::keyClick(&filter(), key); }

    // The rows that can be chosen, in order and without the section headers.
    std::vector<QString> ids() const
    {
        std::vector<QString> shown;
        for (const HotlistSheet::Item &item : sheet->items())
            shown.push_back(item.id());
        return shown;
    }
    // Titles and subtitles of the list's lines as drawn, headers as "# title".
    std::vector<std::string> lines() const
    {
        std::vector<std::string> drawn;
        for (int row = 0; row < sheet->list()->count(); ++row) {
            const QListWidgetItem *item = sheet->list()->item(row);
            // The subtitle is kept under the role after the id's. A line without one is taken for
            // a header.
            const QString subtitle = item->data(Qt::UserRole + 1).toString();
            drawn.push_back(subtitle.isEmpty() ? "# " + item->text().toStdString()
                                               : item->text().toStdString() + " | " + subtitle.toStdString());
        }
        return drawn;
    }
    // The selection as the list widget has it, to compare with the sheet's own selection(). Gives
    // a null text when no line is selected.
    QString selectedOnScreen() const
    {
        const QList<QListWidgetItem *> selected = sheet->list()->selectedItems();
        return selected.isEmpty() ? QString() : selected.front()->data(Qt::UserRole).toString();
    }
    // Gives null when no row has the id. The item belongs to the list, so it is looked up again
    // after anything that changes the rows.
    QListWidgetItem *rowOf(const QString &id) const
    {
        for (int row = 0; row < sheet->list()->count(); ++row)
            if (sheet->list()->item(row)->data(Qt::UserRole).toString() == id)
                return sheet->list()->item(row);
        return nullptr;
    }
    // Asks whether the text would show within the sheet, whatever the state of the sheet's own
    // window.
    bool showsEmptyText() const { return sheet->emptyText()->isVisibleTo(sheet.get()); }

    static QString favoriteID(const FavoritePath &favorite)
    {
        return QStringLiteral("favorite-") + QString::fromStdString(favorite.id.toString());
    }

    test::TestApplication application;
    // Declared after the application and so destroyed before it, as a widget must not outlive its
    // QApplication.
    std::unique_ptr<HotlistSheet> sheet;
    std::vector<std::string> calls;
    // The owner's copy of the local favourites, which the remove action cuts down.
    std::vector<std::string> locals;
};

TEST_F(HotlistSheetTest, ListsThreeSectionsWithTheirRowsAndSelectsTheFirst)
{
    showAll();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Go to"));
    EXPECT_EQ(sheet->size(), QSize(480, 420));
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "# Favourites",
                           "www | Web — /var/www",
                           "Logs | Web — /var/log/nginx",
                           "backup | a server — /srv/backup",
                           "# Local favourites",
                           "Projects | /home/ana/Projects",
                           "Música | /home/ana/Música",
                           "# Recently visited in this pane",
                           "Projects | /home/ana/Projects",
                           "tmp | /tmp",
                       }));
    // One folder, kept and recent, under two ids; favourites by their upper-case id.
    EXPECT_EQ(ids(), (std::vector<QString>{favoriteID(www), favoriteID(logs), favoriteID(orphan),
                                           "local-/home/ana/Projects", "local-/home/ana/Música",
                                           "recent-/home/ana/Projects", "recent-/tmp"}));
    // The id's text equals its own upper-case form, which the expected "favorite-" ids rely on.
    EXPECT_EQ(QString::fromStdString(www.id.toString()), QString::fromStdString(www.id.toString()).toUpper());
    EXPECT_EQ(sheet->selection(), favoriteID(www));
    EXPECT_EQ(selectedOnScreen(), favoriteID(www));
    // The filter has the focus from the start, so the user can type without clicking first.
    EXPECT_EQ(QApplication::focusWidget(), &filter());
    EXPECT_FALSE(showsEmptyText());
}

// A filter and the rows it keeps.
struct FilterRow {
    const char *name;
    const char *filter;
    std::vector<QString> ids;
};

class HotlistFilterTest : public HotlistSheetTest, public testing::WithParamInterface<FilterRow> {};

TEST_P(HotlistFilterTest, KeepsTheRowsThatContainTheFilterAndSelectsTheFirst)
{
    showAll();
    type(QString::fromUtf8(GetParam().filter));
    // The favourites' ids are random in each run, so the table names them by placeholders that are
    // filled in here.
    std::vector<QString> expected = GetParam().ids;
    for (QString &id : expected)
        id.replace(QStringLiteral("{www}"), favoriteID(www))
            .replace(QStringLiteral("{logs}"), favoriteID(logs))
            .replace(QStringLiteral("{orphan}"), favoriteID(orphan));
    EXPECT_EQ(ids(), expected);
    // With no row left there is no selection at all, not an old one kept.
    EXPECT_EQ(sheet->selection(), expected.empty() ? std::nullopt : std::optional(expected.front()));
}

// A filter is looked for in the label or path, not in the line as drawn. "Web" finds nothing
// although the subtitles read "Web — /var/www", and a blank finds nothing although each subtitle
// of a favourite has some. Case is ignored but accents count: "MÚSICA" finds Música and "musica"
// does not, while a u followed by a combining accent equals the single letter ú.
INSTANTIATE_TEST_SUITE_P(
    Filters, HotlistFilterTest,
    testing::Values(FilterRow{"labelIgnoringCase", "WWW", {"{www}"}},
                    FilterRow{"remotePathWhenTheLabelMisses", "nginx", {"{logs}"}},
                    FilterRow{"notTheServersName", "Web", {}},
                    FilterRow{"pathsOfBothFolderSections",
                              "projects",
                              {"local-/home/ana/Projects", "recent-/home/ana/Projects"}},
                    FilterRow{"accentsCount", "musica", {}},
                    FilterRow{"accentedCapitals", "MÚSICA", {"local-/home/ana/Música"}},
                    FilterRow{"decomposedAccent", "Mu\xcc\x81sica", {"local-/home/ana/Música"}},
                    FilterRow{"aBlankIsNotTrimmed", " ", {}},
                    FilterRow{"slashMatchesEverything",
                              "/",
                              {"{www}", "{logs}", "{orphan}", "local-/home/ana/Projects",
                               "local-/home/ana/Música", "recent-/home/ana/Projects", "recent-/tmp"}}),
    [](const testing::TestParamInfo<FilterRow> &info) { return info.param.name; });

TEST_F(HotlistSheetTest, UpAndDownStopAtTheEndsAndReturnOpensTheSelectedRow)
{
    showAll();
    press(Qt::Key_Up);
    EXPECT_EQ(sheet->selection(), favoriteID(www)) << "no wrapping at the top";
    // Ten steps are more than the seven rows, so the last presses have nowhere to go.
    for (int step = 0; step < 10; ++step)
        press(Qt::Key_Down);
    EXPECT_EQ(sheet->selection(), QStringLiteral("recent-/tmp")) << "no wrapping at the bottom";
    EXPECT_EQ(selectedOnScreen(), QStringLiteral("recent-/tmp"));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    // From "/tmp" the first Up reaches the recent Projects and the second the last local
    // favourite, passing over the header between them.
    EXPECT_EQ(sheet->selection(), QStringLiteral("local-/home/ana/Música"));
    EXPECT_EQ(QApplication::focusWidget(), &filter()) << "the keys stay with the filter";
    EXPECT_EQ(filter().text(), QString());

    press(Qt::Key_Return);
    EXPECT_EQ(calls, std::vector<std::string>{"local /home/ana/Música"});
    EXPECT_FALSE(sheet->isVisible());
    // Opening a row closes the sheet as accepted; Escape closes it as rejected.
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(HotlistSheetTest, TypingPartOfALabelAndReturnOpensThatFavourite)
{
    showAll();
    press(Qt::Key_Down);
    type(QStringLiteral("log"));
    // Of the three labels and all the paths only Logs, in /var/log/nginx, contains "log".
    EXPECT_EQ(sheet->selection(), favoriteID(logs)) << "typing selects the first row again";
    // The Enter key of the number pad works like Return.
    press(Qt::Key_Enter);
    EXPECT_EQ(calls, std::vector<std::string>{"favorite Logs"});
}

TEST_F(HotlistSheetTest, ASelectionThatIsNoLongerListedStartsOverFromTheEnds)
{
    showAll();
    sheet->setSelection(QStringLiteral("local-/home/ana/Projects"));
    ASSERT_TRUE(sheet->removeButton()->isVisible());
    sheet->removeButton()->click();
    EXPECT_EQ(calls, std::vector<std::string>{"remove /home/ana/Projects"});
    EXPECT_TRUE(sheet->isVisible()) << "removing keeps the sheet open";
    EXPECT_EQ(rowOf(QStringLiteral("local-/home/ana/Projects")), nullptr) << "the row goes at once";
    // The selection still names the removed row. It is not moved to a neighbour, so a second click
    // cannot remove another folder by accident.
    EXPECT_EQ(sheet->selection(), QStringLiteral("local-/home/ana/Projects"));
    EXPECT_FALSE(sheet->removeButton()->isVisible());

    press(Qt::Key_Down);
    // From a selection that is not listed Down goes to the first row; Up goes to the last, as the
    // next step shows.
    EXPECT_EQ(sheet->selection(), favoriteID(www));
    sheet->setSelection(QStringLiteral("local-/gone"));
    press(Qt::Key_Up);
    EXPECT_EQ(sheet->selection(), QStringLiteral("recent-/tmp"));
    sheet->setSelection(QStringLiteral("local-/gone"));
    press(Qt::Key_Return);
    EXPECT_EQ(calls.back(), "favorite www") << "the first row opens";
}

TEST_F(HotlistSheetTest, RemoveIsOfferedForLocalFavouritesOnly)
{
    showAll();
    const std::vector<std::pair<QString, bool>> rows{{favoriteID(logs), false},
                                                     {QStringLiteral("local-/home/ana/Música"), true},
                                                     {QStringLiteral("recent-/home/ana/Projects"), false}};
    for (const auto &[id, offered] : rows) {
        // Chosen by a click, as the user chooses.
        QListWidgetItem *row = rowOf(id);
        ASSERT_NE(row, nullptr);
        // The row must lie inside the visible part, or the click at its centre would miss it.
        sheet->list()->scrollToItem(row);
        const QRect area = sheet->list()->visualItemRect(row);
        // Sent to the viewport, because visualItemRect gives its position in the viewport's
        // coordinates.
        QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, area.center());
        EXPECT_EQ(sheet->selection(), id);
        EXPECT_EQ(sheet->removeButton()->isVisible(), offered) << id.toStdString();
    }
    EXPECT_EQ(QApplication::focusWidget(), &filter()) << "clicks leave the focus in the filter";
    // Choosing a row by a single click opens nothing.
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotlistSheetTest, ADoubleClickOpensTheRowAndCloses)
{
    showAll();
    QListWidgetItem *row = rowOf(QStringLiteral("recent-/tmp"));
    ASSERT_NE(row, nullptr);
    sheet->list()->scrollToItem(row);
    const QPoint centre = sheet->list()->visualItemRect(row).center();
    QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(sheet->list()->viewport(), Qt::LeftButton, {}, centre);
    // Just one entry: the single click before it opened nothing, and the double click opened the
    // row once.
    EXPECT_EQ(calls, std::vector<std::string>{"recent /tmp"});
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(HotlistSheetTest, CtrlEqualsAddsAndClosesEscapeOnlyCloses)
{
    showAll();
    // An auto-default button in a dialog can be pressed by Return, which here has to open the
    // selected row instead.
    EXPECT_FALSE(sheet->addButton()->autoDefault());
    QTest::keyClick(&filter(), Qt::Key_Equal, Qt::ControlModifier);
    // The shortcut presses the button as a click does, drawn pressed for a moment first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 5000));
    EXPECT_EQ(calls, std::vector<std::string>{"add"});

    calls.clear();
    showAll();
    press(Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HotlistSheetTest, WithoutRowsItSaysWhyAndTheKeysDoNothing)
{
    show({});
    EXPECT_TRUE(showsEmptyText());
    EXPECT_EQ(sheet->emptyText()->text(),
              QStringLiteral("No favourites yet, and this pane has not been anywhere else."));
    EXPECT_EQ(sheet->selection(), std::nullopt);
    // Without a selection and without a first row to fall back on, Return must not close the
    // sheet.
    press(Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible()) << "Return with nothing to open keeps the sheet";

    showAll();
    type(QStringLiteral("zz<b>"));
    EXPECT_TRUE(showsEmptyText());
    EXPECT_EQ(sheet->emptyText()->text(), QStringLiteral("Nothing matches “zz<b>”."));
    // The user's own text is part of the message, so as rich text "<b>" would be taken for markup
    // and vanish from it.
    EXPECT_EQ(sheet->emptyText()->textFormat(), Qt::PlainText);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return})
        press(key);
    EXPECT_EQ(sheet->selection(), std::nullopt);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(calls.empty());

    // Clearing the filter brings the rows back with the first selected.
    filter().clear();
    EXPECT_FALSE(showsEmptyText());
    // The selection was lost while nothing matched, so it starts again at the first row.
    EXPECT_EQ(sheet->selection(), favoriteID(www));
}

TEST_F(HotlistSheetTest, AFavouriteAddedElsewhereShowsUpAndTheSelectionStays)
{
    show({{www}, {}, {"/tmp"}});
    press(Qt::Key_Down);
    // One Down is enough: the step goes from the only favourite over the header to the only recent
    // folder.
    ASSERT_EQ(sheet->selection(), QStringLiteral("recent-/tmp"));
    sheet->setFavorites({logs, www});
    EXPECT_EQ(ids(), (std::vector<QString>{favoriteID(logs), favoriteID(www), "recent-/tmp"}));
    // The new favourite stands above and moves "/tmp" from the second row to the third. The
    // selection follows its id and not its position.
    EXPECT_EQ(sheet->selection(), QStringLiteral("recent-/tmp"));
    EXPECT_EQ(selectedOnScreen(), QStringLiteral("recent-/tmp"));
}

TEST_F(HotlistSheetTest, TheSelectedRowIsScrolledIntoView)
{
    std::vector<std::string> many;
    // Forty rows are more than fit into the sheet's 420 pixels, so the last one is out of sight at
    // first.
    for (int index = 0; index < 40; ++index)
        many.push_back("/srv/folder-" + std::to_string(index));
    show({{}, many, {}});
    sheet->setSelection(std::nullopt);
    press(Qt::Key_Up); // from no selection to the last row
    ASSERT_EQ(sheet->selection(), QStringLiteral("local-/srv/folder-39"));
    const QRect last = sheet->list()->visualItemRect(rowOf(QStringLiteral("local-/srv/folder-39")));
    EXPECT_TRUE(sheet->list()->viewport()->rect().contains(last)) << "the row is on screen";
    // Already at the last row, so this moves nothing and the list stays scrolled to its end.
    press(Qt::Key_Down);
    // Eleven rows remain, folder-1 and folder-10 to folder-19. The first of them is selected and
    // has to be brought into view again.
    type(QStringLiteral("folder-1"));
    // Looked up after typing, since the filter has changed the rows.
    const QRect first = sheet->list()->visualItemRect(rowOf(QStringLiteral("local-/srv/folder-1")));
    EXPECT_TRUE(sheet->list()->viewport()->rect().contains(first));
}

} // namespace
} // namespace corvane
