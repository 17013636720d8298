// The pane header as a person sees it: a local folder with its volume, a long path in a narrow pane, a flat
// listing, and server panes over SFTP (production), SCP and plain FTP (the orange label).

#include "AppTestSupport.h"
#include "Corvane/AppModel.h"
#include "Corvane/IconTheme.h"
#include "Corvane/PaneHeader.h"
#include "Corvane/PaneView.h"
#include "Corvane/VolumesMenu.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Screenshot.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace corvane {
namespace {

// Gives each test a pane on a home folder of its own, with a view that show() creates and save()
// photographs.
class PaneHeaderScreenshot : public testing::Test {
protected:
    void SetUp() override
    {
        IconTheme::install();
        // The path is long enough to crowd the header at the narrow width used later, and the file
        // gives the flat listing something to show.
        deep =
            home.home() / "Projects" / "corvane-site" / "content" / "posts" / "2026" / "december" / "drafts";
        std::filesystem::create_directories(deep);
        test::writeFile(deep / "notes.md", "x");
    }

    // Must stay void, as the ASSERT macros leave the function with a plain return. It has to run
    // before save(), which uses the view.
    void show(int width)
    {
        view = std::make_unique<PaneView>(pane, true, model);
        view->resize(width, 300);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        auto listed = pane.navigate(home.home().string());
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 10000));
        // The finished listing does not mean the header is painted, so the event loop turns a
        // little longer before a picture is taken.
        QTest::qWait(100);
    }

    void save(const QString &name) { EXPECT_FALSE(test::saveScreenshot(*view->header(), name).isEmpty()); }

    // Only sets the pane's state to that of a server pane; the folder listed by show() stays the
    // local one. A later call replaces all three values, so one view serves several pictures.
    void onServer(TransferProtocol protocol, ServerEnvironment environment, const char *title)
    {
        pane.setIsRemote(true);
        pane.setRemoteTitle(std::string(title));
        pane.setProfile(ConnectionProfile({.id = Uuid::random(),
                                           .name = "Build host",
                                           .endpoint = Endpoint{"127.0.0.1", 2222, protocol},
                                           .username = "corvanetest",
                                           .remotePath = "",
                                           .environment = environment}));
        QTest::qWait(50);
    }

    // The order of the members matters: the home folder and the application exist before the model
    // is built, pane refers into the model, and the view, declared last, is destroyed before the
    // model it was given.
    test::AppHome home;
    test::TestApplication application;
    AppModel model;
    PaneModel &pane = model.left().currentTab();
    std::filesystem::path deep;
    std::unique_ptr<PaneView> view;
};

TEST_F(PaneHeaderScreenshot, LocalNarrowAndFlat)
{
    // Volumes arrive some time after the model is built, and the header can name the current one
    // only once they are known.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.volumes().volumes().empty(); }, 10000));
    show(640);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->header()->volumesMenu()->current().has_value(); }));
    save(QStringLiteral("pane-header-local"));

    view->resize(330, 300);
    pane.navigate(deep.string());
    // Waits for the location rather than the returned future, as the location is what the header
    // has to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.location() == deep.string(); }));
    QTest::qWait(100);
    save(QStringLiteral("pane-header-narrow"));

    view->resize(640, 300);
    // Starts the flat listing of the deep folder; its title is set later, so the picture waits for
    // it.
    pane.showBranch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.flatTitle().has_value(); }));
    QTest::qWait(100);
    save(QStringLiteral("pane-header-flat"));
}

TEST_F(PaneHeaderScreenshot, ServerPanes)
{
    show(640);
    onServer(TransferProtocol::sftp, ServerEnvironment::production, "corvanetest@127.0.0.1");
    save(QStringLiteral("pane-header-sftp-production"));
    onServer(TransferProtocol::scp, ServerEnvironment::staging, "corvanetest@127.0.0.1");
    save(QStringLiteral("pane-header-scp"));
    onServer(TransferProtocol::ftp, ServerEnvironment::development, "ftp 127.0.0.1");
    save(QStringLiteral("pane-header-ftp"));
}

} // namespace
} // namespace corvane
