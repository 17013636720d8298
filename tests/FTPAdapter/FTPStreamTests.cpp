// Streamed reads and writes of the FTP session against a scripted peer.

#include "FTPAdapter/FTPWriter.h"
#include "tests/FTPAdapter/FtpPeerTest.h"
#include "tests/support/Eventually.h"
#include "tests/support/ThreadStates.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace corvane {
namespace {

using test::FtpControl;
using C = TransferErrorCategory;

// Goes through the iterators, so the length comes from the view and a zero byte inside the text
// would be kept. An empty text gives empty `Bytes`.
Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

std::string textOf(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Everything a reader gives until the end.
std::string readAll(ByteReader &reader)
{
    // An empty chunk is the end mark, so the loop stops at the first one. A failing read throws
    // out of here and the text gathered so far is lost, which is why the cut-connection test
    // gathers its bytes itself.
    std::string all;
    for (Bytes chunk; !(chunk = reader.read(4096, {})).empty();)
        all += textOf(chunk);
    return all;
}

class FTPStreamTest : public test::FtpPeerTest {
protected:
    // Serves `content` for RETR, from the offset of the last REST.
    void serveFile(std::string content)
    {
        // REST comes before the RETR it applies to, so the offset is kept in the fixture for the
        // next handler. With "REST 4", the content "0123456789" is then sent as "456789".
        peer.on("REST", [this](FtpControl &c, const std::string &offset) {
            restOffset = std::stoul(offset);
            c.reply("350 Restarting at " + offset);
        });
        peer.on("RETR", [this, content = std::move(content)](FtpControl &c, const std::string &) {
            c.reply("150 Sending");
            // An offset equal to the length sends nothing; a larger one makes `substr` throw
            // `std::out_of_range`.
            c.sendData(std::string_view(content).substr(restOffset));
            c.reply("226 Sent");
        });
    }

    // Stores what arrives with STOR or APPE in `stored`, answering `finalReply`.
    void acceptUploads(std::string finalReply = "226 Stored")
    {
        // Captures the reply by value because the handler outlives this call. STOR and APPE get
        // the same handler, so a test tells them apart by the recorded commands, not by the stored
        // text.
        const auto store = [this, finalReply](FtpControl &c, const std::string &) {
            c.reply("150 Send it");
            // Received before the lock is taken: uploads can run at the same time, and holding the
            // mutex while waiting for data would make one wait for another.
            std::string received = c.receiveData();
            {
                std::lock_guard lock(storedMutex);
                // Appends, so several uploads to one peer run together in `stored` in the order
                // they end.
                stored += received;
            }
            // Sent only after the bytes are stored, so a test that has seen its upload succeed
            // finds them in `storedText()`.
            c.reply(finalReply);
        };
        peer.on("STOR", store);
        peer.on("APPE", store);
    }

    std::string storedText()
    {
        std::lock_guard lock(storedMutex);
        return stored;
    }

    // Zero until a REST arrives, which serves the whole file. It keeps its value from one RETR to
    // the next.
    std::size_t restOffset = 0;
    std::mutex storedMutex;
    std::string stored;
};

TEST_F(FTPStreamTest, ReadsAFile)
{
    // Far more than the 4096 bytes `readAll` asks for at a time, so the content has to be put
    // together from many reads.
    const std::string content(300000, 'r');
    serveFile(content);
    auto reader = session()->openReader("/pub/file.bin", 0, {});
    EXPECT_EQ(readAll(*reader), content);
    EXPECT_EQ(peer.commandsOf({"CWD", "RETR"}), (std::vector<std::string>{"CWD /pub", "RETR file.bin"}));
}

// Transfers one after another take up the connection the one before signed in on; three at once each sign in
// on one of their own, and a fourth waits for one of those to come back (one stopped while it waits ends).
TEST_F(FTPStreamTest, TransfersOneAfterAnotherShareOneSignIn)
{
    serveFile("abc");
    acceptUploads();
    // One session for the whole test, as the connections being counted are shared between its
    // transfers.
    auto s = session();
    for (int i = 0; i < 3; ++i) {
        auto reader = s->openReader("/pub/file.bin", 0, {});
        EXPECT_EQ(readAll(*reader), "abc");
        reader->close();
        auto writer = s->openWriter("/pub/up.bin", 0, {});
        // Finishing without a write still runs an upload, of an empty file, which is enough to
        // need a connection.
        writer->finish({});
        writer->close();
    }
    EXPECT_EQ(peer.commandsOf({"USER"}).size(), 2u) << "one connection for the reads, one for the writes";

    std::vector<std::unique_ptr<ByteWriter>> held;
    for (int i = 0; i < 3; ++i) {
        // The write matters: opening alone contacts nothing. The first of these takes up the idle
        // write connection and the other two sign in, which brings the count from 2 to 4.
        held.push_back(s->openWriter("/pub/held.bin", 0, {}));
        const std::string part = "x";
        held.back()->write(std::span(reinterpret_cast<const std::uint8_t *>(part.data()), part.size()), {});
    }
    auto waiting = s->openWriter("/pub/waiting.bin", 0, {});
    const std::string part = "y";
    waiting->write(std::span(reinterpret_cast<const std::uint8_t *>(part.data()), part.size()), {});
    const auto signIns = [&] { return peer.commandsOf({"USER"}).size(); };
    // Sign-ins happen beside this thread, so the count is waited for rather than read once.
    test::eventually([&] { return signIns() >= 4; }, std::chrono::seconds(20));
    auto abandoned = s->openWriter("/pub/abandoned.bin", 0, {});
    abandoned->write(std::span(reinterpret_cast<const std::uint8_t *>(part.data()), part.size()), {});
    abandoned->close();
    abandoned.reset(); // ends although no handle came back
    // Every writer finishes (which one waits for a handle is the threads' race): the one that found none
    // takes up a handle given back, and signs in no more.
    held.push_back(std::move(waiting));
    // Finished at the same time because the writer without a handle can only go on once another
    // gives its handle back; one after another, the loop could block on that writer first. The
    // tasks refer to elements of `held`, so it must not grow while they run.
    std::vector<std::future<void>> finishing;
    for (auto &writer : held)
        finishing.push_back(std::async(std::launch::async, [&writer] { writer->finish({}); }));
    // `get` rethrows what a `finish` threw, so a failed upload fails the test.
    for (auto &finished : finishing)
        finished.get();
    // One sign-in for reads and three for writes; a fifth would mean the waiting or the abandoned
    // writer had opened its own.
    EXPECT_EQ(signIns(), 4u) << "three handles for writes at most";
    for (auto &writer : held)
        writer->close();
}

TEST_F(FTPStreamTest, ResumedReadStartsAtTheOffset)
{
    serveFile("0123456789");
    auto reader = session()->openReader("/file.txt", 4, {});
    EXPECT_EQ(readAll(*reader), "456789");
    EXPECT_EQ(peer.commandsOf({"REST"}), std::vector<std::string>{"REST 4"});
}

TEST_F(FTPStreamTest, MissingFileFailsAtTheFirstRead)
{
    peer.on("RETR", answer("550 Failed to open file"));
    auto reader = session()->openReader("/a/missing.txt", 0, {});
    EXPECT_EQ(peer.connections(), 0) << "opening contacts nothing";
    // With nothing contacted at opening, the server's 550 can only surface here.
    const auto error = failureOf([&] { reader->read(100, {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), C::notFound);
    // Compares the prefix alone, 36 characters with the path and the closing colon and space; the
    // reason after it is left open.
    EXPECT_EQ(error->message().substr(0, 36), "download failed for /a/missing.txt: ");
}

TEST_F(FTPStreamTest, BytesBeforeACutConnectionComeBeforeTheFailure)
{
    peer.on("RETR", [](FtpControl &c, const std::string &) {
        c.reply("150 Sending");
        c.sendDataThenCut("first part");
        c.reply("426 Connection closed; transfer aborted");
    });
    auto reader = session()->openReader("/file.txt", 0, {});
    // Lives outside the lambda, so the bytes read before the throw can still be checked after it.
    std::string received;
    const auto error = failureOf([&] {
        for (Bytes chunk; !(chunk = reader->read(4096, {})).empty();)
            received += textOf(chunk);
    });
    EXPECT_EQ(received, "first part");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), C::network);
}

TEST_F(FTPStreamTest, CancellingAWaitingReadKeepsTheBytesAlreadyThere)
{
    peer.on("RETR", stalling("early"));
    auto reader = session()->openReader("/slow.txt", 0, {});
    // Asks for 100 bytes and gets 5: a read hands over what is there instead of waiting to fill
    // the request. It also empties the buffer, so the next read has to wait.
    EXPECT_EQ(textOf(reader->read(100, {})), "early");
    std::stop_source stop;
    // Taken on this thread, which makes the blocking read, so the canceller can watch it fall
    // asleep. Stopping earlier would test a read that starts out cancelled instead of one that is
    // woken.
    const pid_t reading = test::currentThreadId();
    std::thread canceller([&] {
        // The scenario: the read is waiting by then (asleep until bytes come).
        test::eventually([&] { return test::sleepsOnFutex(reading); }, std::chrono::seconds(20));
        stop.request_stop();
    });
    test::expectError(failureOf([&] { reader->read(100, stop.get_token()); }), C::cancelled, std::nullopt,
                      "the operation was cancelled");
    // Joined before `stop` and the thread object go out of scope; destroying a joinable
    // `std::thread` ends the program.
    canceller.join();
    // The token here was never stopped, so the error shows that the cancellation stays with the
    // reader and not just with the call it interrupted.
    test::expectError(failureOf([&] { reader->read(100, {}); }), C::cancelled, std::nullopt,
                      "the operation was cancelled");
    reader.reset(); // waits for the download thread, which the cancellation stopped
}

TEST_F(FTPStreamTest, ClosedReaderThatNeverReadSendsNothing)
{
    auto reader = session()->openReader("/file.txt", 0, {});
    reader->close();
    // After a close, a reader that never started gives the end mark instead of an error.
    EXPECT_TRUE(reader->read(10, {}).empty());
    reader.reset();
    EXPECT_EQ(peer.connections(), 0);
}

TEST_F(FTPStreamTest, WritesAFile)
{
    acceptUploads();
    auto writer = session()->openWriter("/up/new.bin", 0, {});
    EXPECT_FALSE(writer->canSync());
    writer->write(bytesOf("hello"), {});
    // An empty write must not count as the end of the upload, although an empty chunk is the end
    // mark when reading. The " world" that follows has to arrive as well.
    writer->write(bytesOf(""), {});
    // Accepted even though `canSync()` is false, and it leaves the upload open for the next write.
    writer->sync({});
    writer->write(bytesOf(" world"), {});
    writer->finish({});
    writer->close();
    EXPECT_EQ(storedText(), "hello world");
    EXPECT_EQ(peer.commandsOf({"CWD", "STOR"}), (std::vector<std::string>{"CWD /up", "STOR new.bin"}));
}

TEST_F(FTPStreamTest, FinishWithoutBytesStoresAnEmptyFile)
{
    acceptUploads();
    // Announces 1234 bytes and writes none: `finish` has to start the upload itself, and the
    // difference from the announced size is no failure.
    auto writer = session()->openWriterWithSize("/empty.txt", 0, 1234, {});
    writer->finish({});
    EXPECT_EQ(peer.commandsOf({"STOR"}), std::vector<std::string>{"STOR empty.txt"});
    EXPECT_EQ(storedText(), "");
    EXPECT_TRUE(peer.commandsOf({"ALLO"}).empty()) << "the announced size is never sent";
}

TEST_F(FTPStreamTest, WriteAfterFinishIsRefused)
{
    acceptUploads();
    auto writer = session()->openWriter("/done.txt", 0, {});
    writer->finish({});
    // Caught by hand because this refusal is a `std::system_error` with its own category, whose
    // name, value and text are all checked.
    try {
        writer->write(bytesOf("late"), {});
        ADD_FAILURE() << "the write was taken";
    } catch (const std::system_error &error) {
        EXPECT_STREQ(error.code().category().name(), "app.corvane.ftp");
        EXPECT_EQ(error.code().value(), 1);
        EXPECT_STREQ(error.what(), "the upload stopped before all the bytes were written");
    }
}

// A server without SITE CHMOD ("500 Unknown command") leaves the file as it made it: the upload still counts.
TEST_F(FTPStreamTest, RefusedModeChangeLeavesTheUploadDone)
{
    acceptUploads();
    auto writer = session()->openWriter("/up/script.sh", 0, {});
    // Octal, and sent as the same digits, "744". The SITE command names the full path, where STOR
    // in these tests gets the bare file name.
    writer->limitFinishedMode(0744);
    writer->write(bytesOf("#!/bin/sh\n"), {});
    // The assertion is that this does not throw when the mode change is refused.
    writer->finish({});
    writer->close();
    EXPECT_EQ(storedText(), "#!/bin/sh\n");
    EXPECT_EQ(peer.commandsOf({"SITE"}), std::vector<std::string>{"SITE CHMOD 744 /up/script.sh"});
}

// One refused STOR: the reply the peer gives and the category that both the finish and the test
// must agree on.
struct UploadRefusal {
    const char *name;
    std::string reply;
    C category;
};

// Adds the parameter through `WithParamInterface` because the fixture already derives from a gtest
// base; `TestWithParam` would bring in a second one.
class FTPUploadRefusalTest : public FTPStreamTest, public testing::WithParamInterface<UploadRefusal> {};

TEST_P(FTPUploadRefusalTest, FailsTheFinishAndLaterWrites)
{
    peer.on("STOR", answer(GetParam().reply));
    auto writer = session()->openWriter("/full/new.bin", 0, {});
    writer->write(bytesOf("data"), {});
    const auto error = failureOf([&] { writer->finish({}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(toString(error->category()), toString(GetParam().category));
    EXPECT_EQ(error->message().substr(0, 33), "upload failed for /full/new.bin: ");
    // The failure is kept: a later write reports the same message as the finish instead of
    // starting a new upload.
    const auto later = failureOf([&] { writer->write(bytesOf("more"), {}); });
    ASSERT_TRUE(later);
    EXPECT_EQ(later->message(), error->message());
}

// Both replies are permanent refusals of the 55x group, so the rows show that the exact code picks
// the category: 552 is about space, 553 about the name.
INSTANTIATE_TEST_SUITE_P(Replies, FTPUploadRefusalTest,
                         testing::Values(UploadRefusal{"overQuota", "552 Quota exceeded", C::quotaOrSpace},
                                         UploadRefusal{"nameNotAllowed", "553 Could not create file",
                                                       C::permissionDenied}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FTPStreamTest, CloseBeforeFinishCancelsTheUpload)
{
    // The peer never completes the transfer, so only the cancellation by `close` can end it.
    peer.on("STOR", stalling());
    auto writer = session()->openWriter("/partial.bin", 0, {});
    writer->write(bytesOf("some"), {});
    writer->close();
    // A write after an early close reports a cancellation, unlike one after `finish`, which
    // reports the stopped upload.
    test::expectError(failureOf([&] { writer->write(bytesOf("more"), {}); }), C::cancelled, std::nullopt,
                      "the operation was cancelled");
    writer.reset(); // waits for the upload thread, which the cancellation stopped
}

TEST_F(FTPStreamTest, ClosedWriterThatNeverWroteSendsNothing)
{
    auto writer = session()->openWriter("/never.bin", 0, {});
    writer->close();
    writer.reset();
    EXPECT_EQ(peer.connections(), 0);
}

TEST_F(FTPStreamTest, ResumedUploadAppendsWhenTheServerFileHoldsTheOffset)
{
    acceptUploads();
    // The size equals the offset of 5, the one case in which appending continues exactly where the
    // earlier bytes end.
    peer.on("SIZE", answer("213 5"));
    auto writer = session()->openWriter("/resume.bin", 5, {});
    writer->write(bytesOf("tail"), {});
    writer->finish({});
    // Just the new bytes: the peer records what arrives and knows nothing of the five it claims to
    // hold.
    EXPECT_EQ(storedText(), "tail");
    EXPECT_EQ(peer.commandsOf({"SIZE", "STOR", "APPE"}),
              (std::vector<std::string>{"SIZE resume.bin", "APPE resume.bin"}));
}

// One answer to SIZE that must stop a resume at offset 5. `message` is the part after the "upload
// failed for" prefix, which the test adds itself.
struct ResumeRefusal {
    const char *name;
    std::string sizeReply;
    C category;
    std::string message;
};

class FTPUploadResumeTest : public FTPStreamTest, public testing::WithParamInterface<ResumeRefusal> {};

TEST_P(FTPUploadResumeTest, RefusesToAppendToAFileOfAnotherSize)
{
    acceptUploads();
    peer.on("SIZE", answer(GetParam().sizeReply));
    auto writer = session()->openWriter("/resume.bin", 5, {});
    // Write and finish share one lambda, so the test holds whichever of the two reports the
    // refusal.
    const auto error = failureOf([&] {
        writer->write(bytesOf("tail"), {});
        writer->finish({});
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(toString(error->category()), toString(GetParam().category));
    EXPECT_EQ(error->message(), "upload failed for /resume.bin: " + GetParam().message);
    // Neither command may go out: APPE would put the tail at the wrong place, and STOR would
    // replace the file with the tail alone.
    EXPECT_TRUE(peer.commandsOf({"APPE", "STOR"}).empty());
}

// Both directions are refused: after 3 bytes the tail would leave 2 missing, and after 9 it would
// follow 4 that are not accounted for. A missing file keeps the category `notFound` and the
// library's own words, taken from curl so that they match the linked version.
INSTANTIATE_TEST_SUITE_P(
    SizeAnswers, FTPUploadResumeTest,
    testing::Values(
        ResumeRefusal{"shorter", "213 3", C::unsupportedOperation,
                      "the server's file holds 3 bytes, not the 5 this upload continues after, so "
                      "nothing was appended"},
        ResumeRefusal{"longer", "213 9", C::unsupportedOperation,
                      "the server's file holds 9 bytes, not the 5 this upload continues after, so "
                      "nothing was appended"},
        ResumeRefusal{"sizeUnknown", "500 Unknown command", C::unsupportedOperation,
                      "the server did not tell the size of its file, so nothing was appended"},
        ResumeRefusal{"fileMissing", "550 No such file", C::notFound,
                      curl_easy_strerror(CURLE_REMOTE_FILE_NOT_FOUND)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FTPStreamTest, StreamsRunBesideTheCommandQueue)
{
    peer.on("RETR", stalling("x"));
    peer.on("MLSD", listing("type=file; a\r\n"));
    // Both operations go through this one session; two sessions would show nothing about the
    // stream and the listing running side by side.
    auto s = session();
    auto reader = s->openReader("/slow.bin", 0, {});
    EXPECT_EQ(textOf(reader->read(10, {})), "x");
    // Has to return while the RETR is still stalled; if the download held up the command queue,
    // the listing would wait behind it.
    EXPECT_EQ(s->listDirectoryLenient("/", {}).entries.size(), 1u) << "a listing while a download waits";
    reader->close();
}

} // namespace
} // namespace corvane
