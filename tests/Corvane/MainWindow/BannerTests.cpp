/*
 * Checks a message banner by itself, then the column that stacks one banner for each place. The
 * single-banner tests set a text and read the outcome from the banner's child labels, its geometry
 * and its dismissed signal. The test with six messages gives the column a change signal, a reader
 * and a clearing callback for each one. A dismissal there runs from the button through the
 * callback into the holder, whose signal then brings the banner up to date.
 */
#include "Corvane/MainWindow/BannerColumn.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/QtTestApplication.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <map>
#include <vector>

namespace corvane {
namespace {

class BannerTest : public ::testing::Test {
protected:
    test::TestApplication application;

    // GoogleTest calls this after the members are built, so the application object exists by now,
    // and before the test body makes its first banner with a sign.
    void SetUp() override { IconTheme::install(); }
};

TEST_F(BannerTest, ShowsTheTextVerbatimWhileSetAndReportsDismiss)
{
    Banner banner(Banner::Style::information);
    QSignalSpy dismissed(&banner, &Banner::dismissed);
    // Holds a tag and an entity, so a label that read the text as markup would show something
    // else.
    const QString text = QStringLiteral("<b>Not bold</b> &amp; kept as typed");
    banner.setText(text);
    EXPECT_FALSE(banner.isHidden());
    const auto labels = banner.findChildren<QLabel *>();
    const auto shown =
        std::find_if(labels.begin(), labels.end(), [&](QLabel *each) { return each->text() == text; });
    ASSERT_NE(shown, labels.end());
    // QLabel::text() returns the string as it was set in either format, so the comparison above
    // cannot tell whether markup is interpreted; the format can.
    EXPECT_EQ((*shown)->textFormat(), Qt::PlainText);
    EXPECT_TRUE((*shown)->wordWrap());
    EXPECT_TRUE((*shown)->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    banner.dismissButton()->click();
    EXPECT_EQ(dismissed.count(), 1);
    // The click only has to be reported. What must hide the banner is the loss of its text, which
    // is left to whoever set it.
    banner.setText(std::nullopt);
    EXPECT_TRUE(banner.isHidden());
}

TEST_F(BannerTest, WarningAndInformationDifferOnlyInTheSign)
{
    Banner warning(Banner::Style::warning);
    Banner information(Banner::Style::information);
    warning.setText(QStringLiteral("Same text"));
    information.setText(QStringLiteral("Same text"));
    EXPECT_EQ(warning.text(), information.text());
    EXPECT_EQ(warning.dismissButton()->text(), QStringLiteral("Dismiss"));
    EXPECT_EQ(warning.dismissButton()->text(), information.dismissButton()->text());
    EXPECT_EQ(warning.dismissButton()->isFlat(), information.dismissButton()->isFlat());
    const QImage warningSign = warning.icon()->pixmap().toImage();
    // A null picture would also differ from a valid one, so without this check a missing warning
    // sign could pass as a different one.
    ASSERT_FALSE(warningSign.isNull());
    EXPECT_NE(warningSign, information.icon()->pixmap().toImage());
}

TEST_F(BannerTest, ALongMessageWrapsWithTheSignBesideTheFirstLine)
{
    Banner banner(Banner::Style::information);
    const QString text =
        QStringLiteral("3 transfers were restored from the last run. They wait in the queue until "
                       "you continue them; files that were cut off midway keep their partial "
                       "copies.");
    banner.setText(text);
    // The height is the one the banner asks for at 320 pixels, so wrapping gets the room it needs;
    // the layout places the children by the time the banner shows.
    banner.resize(320, banner.heightForWidth(320));
    banner.show();
    const auto labels = banner.findChildren<QLabel *>();
    const auto shown =
        std::find_if(labels.begin(), labels.end(), [&](QLabel *each) { return each->text() == text; });
    ASSERT_NE(shown, labels.end());
    const int line = (*shown)->fontMetrics().height();
    EXPECT_GE((*shown)->height(), 3 * line);
    EXPECT_LE(banner.icon()->geometry().top(), (*shown)->geometry().top() + line / 2);
    EXPECT_LE(banner.icon()->geometry().bottom(), (*shown)->geometry().top() + line + line / 2);
    EXPECT_LE((*shown)->geometry().right(), banner.dismissButton()->geometry().left());
}

TEST_F(BannerTest, IsOneAccessibleStaticTextWhoseActionDismisses)
{
    Banner banner(Banner::Style::warning);
    banner.setText(QStringLiteral("The saved data could not be opened."));
    QSignalSpy dismissed(&banner, &Banner::dismissed);
    // Qt keeps this interface in its own cache and owns it, so the test does not delete it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&banner);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("The saved data could not be opened."));
    // The label and the button are not offered as children, so the banner's own action has to do
    // the dismissing.
    EXPECT_EQ(accessible->childCount(), 0);
    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_EQ(actions->actionNames().size(), 1);
    actions->doAction(actions->actionNames().front());
    EXPECT_EQ(dismissed.count(), 1);
}

// One message of a model: its text, and a signal that tells of each change (the object's name, renamed on
// every change, stands in for a model's own signal).
class MessageHolder : public QObject {
public:
    std::optional<QString> text;
    int clears = 0;

    void set(std::optional<QString> value)
    {
        // Stored before the signal goes out, because a slot that reads the text at once must find
        // the new value.
        text = std::move(value);
        // Qt emits objectNameChanged only when the name differs. The counter gives "1", "2" and so
        // on, so setting an equal text again is still told.
        setObjectName(QString::number(++changes_));
    }

private:
    int changes_ = 0;
};

TEST_F(BannerTest, SixMessagesShowInTheirOrderAndEachDismissClearsItsOwn)
{
    using Place = BannerColumn::Place;
    // The expected order from top to bottom; the styles further down are matched to it by index.
    const std::vector<Place> places{Place::startupError,      Place::queueNotice,    Place::profilesMessage,
                                    Place::connectionMessage, Place::previewMessage, Place::notice};
    BannerColumn column;
    column.resize(600, 600);
    // Given in reverse, so the order on screen cannot come from the order of giving.
    std::map<Place, std::unique_ptr<MessageHolder>> holders;
    for (auto place = places.rbegin(); place != places.rend(); ++place) {
        auto &holder = holders[*place] = std::make_unique<MessageHolder>();
        column.follow(*place, holder.get(), &QObject::objectNameChanged,
                      {[raw = holder.get()] { return raw->text; },
                       [raw = holder.get()] {
                           // Counted apart from the text, so a callback that ran twice or for the
                           // wrong place would show.
                           ++raw->clears;
                           raw->set(std::nullopt);
                       }});
    }
    column.show();
    for (std::size_t index = 0; index < places.size(); ++index)
        holders[places[index]]->set(QStringLiteral("Message %1").arg(index + 1));
    column.adjustSize();

    // Starts below zero so that a first banner at y = 0 passes the strict comparison.
    int above = -1;
    for (std::size_t index = 0; index < places.size(); ++index) {
        Banner *banner = column.banner(places[index]);
        EXPECT_TRUE(banner->isVisible()) << index;
        EXPECT_EQ(banner->text(), QStringLiteral("Message %1").arg(index + 1));
        EXPECT_GT(banner->y(), above) << index;
        above = banner->y();
    }
    const std::vector<Banner::Style> styles{Banner::Style::warning,     Banner::Style::information,
                                            Banner::Style::information, Banner::Style::warning,
                                            Banner::Style::warning,     Banner::Style::information};
    for (std::size_t index = 0; index < places.size(); ++index)
        EXPECT_EQ(column.banner(places[index])->style(), styles[index]) << index;

    // The third of six, so there are neighbours on both sides that must stay as they are.
    column.banner(Place::profilesMessage)->dismissButton()->click();
    EXPECT_FALSE(column.banner(Place::profilesMessage)->isVisible());
    for (Place place : places) {
        const bool dismissed = place == Place::profilesMessage;
        EXPECT_EQ(holders[place]->clears, dismissed ? 1 : 0);
        EXPECT_EQ(holders[place]->text.has_value(), !dismissed);
        EXPECT_EQ(column.banner(place)->isVisible(), !dismissed);
    }
}

TEST_F(BannerTest, APlaceWithoutAModelStaysEmpty)
{
    BannerColumn column;
    // A child of a window that is not shown is never visible, so without this the checks would
    // pass whatever the column did.
    column.show();
    for (std::size_t index = 0; index < BannerColumn::placeCount; ++index)
        EXPECT_FALSE(column.banner(static_cast<BannerColumn::Place>(index))->isVisible());
}

} // namespace
} // namespace corvane
