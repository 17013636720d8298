/*
 * Takes pictures of the command-line view in three states, using real commands. The fixture's
 * model runs the command, the view shows it, and save() fits the view to its content before the
 * picture is written.
 */
#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/CommandLine/CommandLineView.h"
#include "Corvane/Widgets/IconTheme.h"

#include "tests/Corvane/CommandLine/CommandLineTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QTest>

namespace corvane {
namespace {

// The command line as it sits under the panes, 760 wide: a running command, one that ended with an exit
// status, and one whose output went past the limit.
class CommandLineScreenshot : public ::testing::Test {
protected:
    // The comma expression installs the icon theme before the view is built. The fixture is
    // declared before the view, so the model outlives it.
    CommandLineScreenshot() : view((IconTheme::install(), fixture.model()), {})
    {
        view.setFolder(fixture.folderPath());
        view.resize(760, view.sizeHint().height());
        view.show();
    }

    void save(const QString &name)
    {
        // The height wanted changes with the output, so it is taken anew for each picture.
        view.resize(760, view.sizeHint().height());
        test::settleForPicture();
        EXPECT_FALSE(test::saveScreenshot(view, name).isEmpty());
    }

    test::CommandLineFixture fixture;
    CommandLineView view;
};

TEST_F(CommandLineScreenshot, RunningFinishedAndTrimmed)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    fixture.model().run(QStringLiteral("printf 'building...\\n\\033[32mstep 1 ok\\033[0m\\n'; sleep 30"),
                        fixture.folderPath());
    ASSERT_TRUE(QTest::qWaitFor([this] { return fixture.model().output().contains("ok"); }, 10000));
    fixture.model().setText(QStringLiteral("ls -la"));
    save(QStringLiteral("command-line-running"));
    fixture.model().stop();
    // A new run is ignored while a command is active, so the stopped one must end first.
    ASSERT_TRUE(fixture.waitForEnd());

    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("ls; echo 'missing: no such file' >&2; exit 2")));
    fixture.model().setText(QString());
    save(QStringLiteral("command-line-exit-status"));

    // Prints about 349,000 bytes, enough to pass the output limit.
    ASSERT_TRUE(fixture.runToEnd(QStringLiteral("seq 1 60000")));
    save(QStringLiteral("command-line-trimmed"));
}

} // namespace
} // namespace corvane
