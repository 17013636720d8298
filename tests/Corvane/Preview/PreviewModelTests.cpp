// The preview model over files of this computer standing in for a server's, read through a service that
// counts its readers: the question, the cache, the failures and the pruning that follows a download.

#include "Corvane/Preview/PreviewModel.h"
#include "TransferCore/Preview/PreviewCacheName.h"
#include "TransferCore/TransferError.h"
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/Corvane/FutureWaits.h"
#include "tests/Corvane/Preview/PreviewTestSupport.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/LocalDiskPassThrough.h"
#include "tests/support/TempFolder.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <latch>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::awaitedValue;

// Drives the preview model with a temporary folder in the server's place. The fixture writes a
// file there, takes its entry from the disk service and requests a copy through a counting
// service, so the reader count tells a fetch from a cache hit. Tests work out the expected cache
// path on their own and look at the folder directly. Requests that raise a question stay
// unfinished until the test answers them, and a read hook can hold one download while another
// completes and prunes.
class FailingReads final : public test::LocalDiskPassThrough {
public:
    std::unique_ptr<ByteReader> openReader(const std::string &path, std::int64_t, std::stop_token) override
    {
        // Thrown before any reader exists, so the download fails at its very start. The text given
        // here reappears after the colon in the model's message.
        throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt, "no entry to " + path);
    }
};

class PreviewModelTest : public testing::Test {
protected:
    // A file of the stand-in server holding `content`, and its entry.
    RemoteEntry serverFile(const std::string &name, const std::string &content)
    {
        const fs::path path = server.path() / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. The stat below therefore sees the full size.
        std::ofstream(path, std::ios::binary) << content;
        RemoteEntry entry = disk->stat(path.string(), {});
        return entry;
    }
    std::string serverPath(const RemoteEntry &entry) const { return (server.path() / entry.name).string(); }
    QFuture<std::optional<QUrl>> copyOf(const RemoteEntry &entry)
    {
        return model.localCopy(entry, serverPath(entry), QStringLiteral("origin"), service);
    }
    fs::path cached(const RemoteEntry &entry) const
    {
        // The label, path, size and time must be the ones given to copyOf, or this names another
        // file. A test that alters the entry has to do so before calling this.
        return model.directory() / PreviewCacheName::fileName("origin", serverPath(entry), entry.name,
                                                              entry.size, entry.modifiedAt);
    }

    test::TestApplication application;
    test::TempFolder base;
    test::TempFolder server;
    // Members are built in this order and destroyed in reverse: the service needs the disk, and
    // the model goes away before the services and folders it was given.
    std::shared_ptr<LocalFileService> disk = std::make_shared<LocalFileService>();
    std::shared_ptr<test::CountingService> service = std::make_shared<test::CountingService>(disk);
    PreviewModel model{base.path()};
};

TEST_F(PreviewModelTest, ACopyIsFetchedOnceThenServedFromThePrivateCache)
{
    const RemoteEntry entry = serverFile("notes.txt", "hello there");
    QSignalSpy changes(&model, &PreviewModel::changed);

    const std::optional<QUrl> first = awaitedValue(copyOf(entry));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->toLocalFile().toStdString(), cached(entry).string());
    EXPECT_EQ(test::sha256sum(cached(entry)), test::sha256sum(server.path() / "notes.txt"));
    EXPECT_EQ(test::modeText(model.directory()), "700");
    EXPECT_EQ(test::modeText(cached(entry)), "600");
    EXPECT_FALSE(model.isFetching());
    EXPECT_EQ(model.progress(), std::nullopt);
    EXPECT_GE(changes.count(), 2); // fetching, then done

    // Served again without the server, the copy's time of last use moved to now.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
    // Three hours back, so that a refreshed time stands out. The check below asks for more than
    // old + 2 h, which is an hour ago: a copy touched now passes with an hour to spare, an
    // untouched one fails.
    fs::last_write_time(cached(entry), old);
    changes.clear();
    const std::optional<QUrl> second = awaitedValue(copyOf(entry));
    EXPECT_EQ(second, first);
    EXPECT_EQ(service->readers, 1);
    EXPECT_GT(fs::last_write_time(cached(entry)), old + std::chrono::hours(2));
    EXPECT_EQ(changes.count(), 0); // isFetching never set
}

TEST_F(PreviewModelTest, AFileOfUnknownSizeIsAskedAboutAndNoReturnsNothing)
{
    RemoteEntry entry = serverFile("large.bin", std::string(1000, 'x'));
    // The file has just 1000 bytes, so it is the missing size and not the length that raises the
    // question.
    entry.size.reset();
    // Not awaited here: the future cannot finish before the answer below. The question is already
    // pending when localCopy returns, so no event loop has to run before it is checked.
    QFuture<std::optional<QUrl>> declined = copyOf(entry);
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(*model.pendingConfirmation(), (PreviewModel::Confirmation{"large.bin", std::nullopt}));
    model.answerConfirmation(false);
    EXPECT_EQ(awaitedValue(declined), std::nullopt);
    EXPECT_EQ(model.pendingConfirmation(), std::nullopt);
    EXPECT_EQ(model.message(), std::nullopt);
    EXPECT_EQ(service->readers, 0);

    // Yes fetches it; the progress stays absent without a size to measure it by.
    QSignalSpy changes(&model, &PreviewModel::changed);
    QFuture<std::optional<QUrl>> accepted = copyOf(entry);
    model.answerConfirmation(true);
    ASSERT_TRUE(awaitedValue(accepted));
    for (const QList<QVariant> &change : changes)
        EXPECT_NE(change.at(0).value<PreviewModel::Field>(), PreviewModel::Field::progress);
}

TEST_F(PreviewModelTest, TheQuestionComesBeforeTheCacheAndANewOneDeclinesTheOld)
{
    RemoteEntry entry = serverFile("video.mp4", "frames");
    // One byte above the limit is the smallest size that raises the question. It is set before
    // cached(entry) is used, because the size is part of what the cache name is made from.
    entry.size = PreviewCachePolicy::standard.confirmAboveBytes + 1; // as the server announced it
    fs::create_directories(model.directory());
    std::ofstream(cached(entry)) << "cached frames";

    QFuture<std::optional<QUrl>> first = copyOf(entry);
    ASSERT_TRUE(model.pendingConfirmation());
    // Asking again while the first question is open settles the first future with nothing, and the
    // second question takes its place. One answer therefore reaches the second request alone.
    QFuture<std::optional<QUrl>> second = copyOf(entry);
    EXPECT_EQ(awaitedValue(first), std::nullopt);
    EXPECT_FALSE(second.isFinished());
    ASSERT_TRUE(model.pendingConfirmation());
    model.answerConfirmation(false);
    EXPECT_EQ(awaitedValue(second), std::nullopt);
    // Declining refuses the preview but does not delete the copy that was already cached.
    EXPECT_TRUE(fs::exists(cached(entry)));

    QFuture<std::optional<QUrl>> third = copyOf(entry);
    model.answerConfirmation(true);
    EXPECT_EQ(awaitedValue(third), QUrl::fromLocalFile(QString::fromStdString(cached(entry).string())));
    // The yes led to the cached file: no reader was opened for any of the three requests.
    EXPECT_EQ(service->readers, 0);
}

TEST_F(PreviewModelTest, AFailedReadSaysWhyAndLeavesNothingBehind)
{
    RemoteEntry entry = serverFile("secret.txt", "x");
    // No such file has to exist on this computer, since FailingReads throws without touching the
    // disk.
    const std::optional<QUrl> copy =
        awaitedValue(model.localCopy(entry, "/srv/secret.txt", "origin", std::make_shared<FailingReads>()));
    EXPECT_EQ(copy, std::nullopt);
    EXPECT_EQ(model.message(), "Could not fetch secret.txt for preview: no entry to /srv/secret.txt");
    EXPECT_TRUE(test::namesIn(model.directory()).empty());
    EXPECT_FALSE(model.isFetching());
}

// Over the budget only through copies last used in the future, which sort after the new one: the plan picks
// the copy just fetched and the temporary file of a download still running first, and both are spared.
TEST_F(PreviewModelTest, ThePruneAfterADownloadSparesTheNewCopyAndRunningDownloads)
{
    const RemoteEntry held = serverFile("held.txt", "held");
    const RemoteEntry quick = serverFile("quick.txt", "quick");
    const fs::path future = model.directory() / "future-copy";
    {
        std::ofstream(future) << "";
    }
    // This file alone is one byte over the budget, so removing the small files could not bring the
    // folder under it. The prune has to get past the spared ones and remove this one.
    fs::resize_file(future, PreviewCachePolicy::standard.maximumBytes + 1); // sparse
    fs::last_write_time(future, fs::file_time_type::clock::now() + std::chrono::hours(1));

    std::latch opened(1), release(1);
    // The service copies this hook into each reader it opens, so the flag sits behind a shared
    // pointer that all the copies see. The exchange returns true once: the first read of the held
    // file waits, and later reads, those of the quick file included, pass straight through.
    service->beforeRead = [&, first = std::make_shared<std::atomic<bool>>(true)] {
        if (first->exchange(false)) {
            opened.count_down();
            release.wait();
        }
    };
    QFuture<std::optional<QUrl>> heldCopy = copyOf(held);
    // Polling with qWaitFor keeps the event loop running, which a blocking wait on this thread
    // would stop. A latch's try_wait may also return false without cause, and the next poll makes
    // up for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.try_wait(); }, test::futurePatienceMs));
    ASSERT_EQ(test::namesIn(model.directory()).size(), 2u); // the future copy and the held part file
    // This download starts and ends while the other is still blocked in its read, so its prune
    // meets a live temporary file.
    std::optional<QUrl> quickCopy = awaitedValue(copyOf(quick));
    ASSERT_TRUE(quickCopy);
    EXPECT_TRUE(fs::exists(quickCopy->toLocalFile().toStdString()));
    EXPECT_FALSE(fs::exists(future));
    release.count_down();
    // The held download can only finish if its temporary file outlived the prune, so its success
    // is part of the proof.
    const std::optional<QUrl> heldResult = awaitedValue(heldCopy);
    ASSERT_TRUE(heldResult);
    EXPECT_EQ(test::namesIn(model.directory()),
              (std::set<std::string>{cached(held).filename().string(), cached(quick).filename().string()}));
}

TEST_F(PreviewModelTest, PruningAtStartRemovesExpiredCopiesAndAnUnlistableFolderNothing)
{
    const fs::path old = model.directory() / "old";
    const fs::path recent = model.directory() / "recent";
    std::ofstream(old) << "o";
    std::ofstream(recent) << "r";
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(25));
    test::await(model.pruneCache(currentDate()));
    EXPECT_EQ(test::namesIn(model.directory()), std::set<std::string>{"recent"});

    if (::geteuid() == 0)
        return; // root lists any folder
    ::chmod(model.directory().c_str(), 0300);
    // Mode 0300 still allows entering the folder and changing a known file's time, but not listing
    // it. The copy is now 25 hours old, an age at which the first half saw one removed, so the
    // failed listing is what keeps it.
    fs::last_write_time(recent, fs::file_time_type::clock::now() - std::chrono::hours(25));
    test::await(model.pruneCache(currentDate()));
    ::chmod(model.directory().c_str(), 0700);
    EXPECT_TRUE(fs::exists(recent));
}

} // namespace
} // namespace corvane
