// The window a drop waits behind: it follows the fetch's bytes against the size (or without one), and its
// "Cancel" ends the wait with nothing fetched and nothing reported. The reads come from the local disk
// through a service whose read can be held.

#include "Corvane/Viewer/FetchProgressWindow.h"
#include "LocalFS/LocalFileService.h"
#include "tests/Corvane/Preview/PreviewTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace corvane {
namespace {

namespace fs = std::filesystem;

class FetchProgressWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(source.path() / "big.bin", std::ios::binary) << std::string(3 * promiseBlockSize, 'x');
        // The second read waits, once begun, until the test lets it go (also when the test stops early).
        service->beforeRead = [reading = reading, released = released,
                               reads = std::make_shared<std::atomic<int>>(0)] {
            if (++*reads != 2)
                return;
            *reading = true;
            test::eventually([&] { return released->load(); }, std::chrono::hours(1),
                             std::chrono::milliseconds(1));
        };
    }
    void TearDown() override { *released = true; }

    // The fetch's window, once it shows.
    static FetchProgressWindow *shownWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<FetchProgressWindow *>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    // Waits for the copy of big.bin (as `entry` says) behind its window; `whileHeld` runs once the second
    // read is held and the window shows.
    std::optional<QUrl> waitWhileHeld(std::optional<std::int64_t> size,
                                      std::function<void(FetchProgressWindow &)> whileHeld)
    {
        const RemoteEntry entry{"big.bin", RemoteEntry::Kind::file, size, std::nullopt, std::nullopt};
        auto *poll = new QTimer(QCoreApplication::instance());
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [this, poll, whileHeld] {
            FetchProgressWindow *window = shownWindow();
            if (!*reading || !window)
                return;
            poll->stop();
            poll->deleteLater();
            whileHeld(*window);
        });
        poll->start();
        return waitForPromisedFile(
            entry, (source.path() / "big.bin").string(), service, promises,
            [this](const QString &text) { reports.push_back(text); }, nullptr);
    }

    test::TestApplication application;
    test::TempFolder source;
    test::TempFolder support;
    fs::path promises = support.path() / "Promises";
    std::shared_ptr<test::CountingService> service =
        std::make_shared<test::CountingService>(std::make_shared<LocalFileService>());
    std::shared_ptr<std::atomic<bool>> reading = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    std::vector<QString> reports;
};

TEST_F(FetchProgressWindowTest, ShowsTheBytesAgainstTheSizeAndCancelEndsTheWaitWithNothing)
{
    QString counted;
    int bar = -1;
    const std::optional<QUrl> file = waitWhileHeld(3 * promiseBlockSize, [&](FetchProgressWindow &window) {
        // The first block is written; the window shows it once its report arrives.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.bar()->value() > 0; }, 5000));
        counted = window.countLabel()->text();
        bar = window.bar()->value();
        EXPECT_TRUE(window.isModal());
        window.cancelButton()->click();
        *released = true;
    });
    EXPECT_EQ(counted, QStringLiteral("262 KB of 786 KB"));
    EXPECT_EQ(bar, 333);
    EXPECT_FALSE(file);
    EXPECT_TRUE(reports.empty()) << reports.front().toStdString();
    EXPECT_TRUE(test::namesIn(promises).empty());
    EXPECT_EQ(shownWindow(), nullptr);
}

TEST_F(FetchProgressWindowTest, WithoutASizeTheBarMovesWithoutAnEndAndTheFetchFinishes)
{
    bool busy = false;
    QString counted;
    const std::optional<QUrl> file = waitWhileHeld(std::nullopt, [&](FetchProgressWindow &window) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !window.countLabel()->text().startsWith(QStringLiteral("Zero")); }, 5000));
        busy = window.bar()->minimum() == 0 && window.bar()->maximum() == 0;
        counted = window.countLabel()->text();
        *released = true;
    });
    EXPECT_TRUE(busy);
    EXPECT_EQ(counted, QStringLiteral("262 KB"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->toLocalFile().toStdString(), (promises / "big.bin").string());
    EXPECT_EQ(fs::file_size(promises / "big.bin"), 3 * promiseBlockSize);
}

} // namespace
} // namespace corvane
