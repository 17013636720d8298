/*
 * Runs SCP uploads and downloads through one session against a server on this same machine, so a
 * stored file can be checked both over the connection and straight on disk. A writer is opened
 * with its exact size, fed with write, ended with finish and then closed; a reader is read until
 * it returns an empty chunk. The tests cover the end of a file, wrong or unknown sizes, refused
 * openings, transfers dropped midway and a session closed under open handles. Several of them then
 * go on using the session, to show that a failed or abandoned transfer does not spoil it.
 */
#include "tests/SFTPAdapter/SCPTestServer.h"
#include "tests/support/CaughtError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace corvane {
namespace {

using Category = TransferErrorCategory;

class ServerSCPTransferTest : public test::SCPServerTest {
protected:
    // What `sha256sum` prints for a file.
    static std::string sha256Of(const std::string &path)
    {
        // The tool prints the digest, a space and then the file name, so cutting at the first
        // space leaves the digest alone. Output without a space comes back whole, because find
        // then gives npos.
        const auto output = test::runCommand({"sha256sum", "-b", path}).standardOutput;
        return output.substr(0, output.find(' '));
    }
};

constexpr auto expectError = test::expectTransferError;

Bytes randomBytes(std::size_t count)
{
    // The size is also the seed, so a given count yields the same bytes on every run and a failure
    // can be repeated.
    std::mt19937_64 generator(count);
    Bytes bytes(count);
    for (auto &byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

TEST_F(ServerSCPTransferTest, UploadAndDownloadAreByteIdentical)
{
    // Larger than the channel window, and not a whole number of chunks.
    const Bytes content = randomBytes(5 * 1024 * 1024 + 17);
    test::TempFolder local;
    const std::string source = (local / "source").string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // sha256sum reads the file.
    std::ofstream(source, std::ios::binary)
        .write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));

    // The quote and the spaces would break up the name if it reached a remote shell unquoted.
    const std::string remote = path("it's a copy");
    auto writer = session_->openWriterWithSize(remote, 0, static_cast<std::int64_t>(content.size()), {});
    EXPECT_FALSE(writer->canSync());
    // 5,242,897 bytes make 80 full pieces of 65,536 and a last one of 17. Without the min, that
    // last subspan would reach past the end of the content, which is undefined.
    for (std::size_t at = 0; at < content.size(); at += 65536) {
        writer->write(std::span(content).subspan(at, std::min<std::size_t>(65536, content.size() - at)), {});
        // Calling sync has to be harmless even on a writer that has just said it cannot sync.
        writer->sync({});
    }
    writer->finish({});
    writer->close();
    EXPECT_EQ(sha256Of(remote), sha256Of(source));
    // The opening names no permissions, so this pins the ones an upload ends up with.
    EXPECT_EQ(std::filesystem::status(remote).permissions(), std::filesystem::perms(0644));

    auto reader = session_->openReader(remote, 0, {});
    Bytes downloaded;
    for (;;) {
        // The read size differs from the upload's piece size and does not divide the file evenly.
        // A chunk may be shorter than asked for; only an empty one ends the loop.
        const Bytes chunk = reader->read(50'000, {});
        if (chunk.empty())
            break;
        downloaded.insert(downloaded.end(), chunk.begin(), chunk.end());
    }
    reader->close();
    const std::string copy = (local / "copy").string();
    std::ofstream(copy, std::ios::binary)
        .write(reinterpret_cast<const char *>(downloaded.data()),
               static_cast<std::streamsize>(downloaded.size()));
    EXPECT_EQ(sha256Of(copy), sha256Of(source));
}

TEST_F(ServerSCPTransferTest, ReadThatCoversTheRestAlsoTakesTheStatusByte)
{
    const std::string file = scratchFolder_->makeFile("small", "0123456789");
    auto reader = session_->openReader(file, 0, {});
    EXPECT_EQ(reader->read(4, {}), (Bytes{'0', '1', '2', '3'}));
    // Four of the ten bytes are gone, so a request for 100 covers the remaining six and reaches
    // the end. This same read must take the server's closing status too, or the read after the
    // session closes would need the channel again.
    EXPECT_EQ(reader->read(100, {}), (Bytes{'4', '5', '6', '7', '8', '9'}));
    session_->close(); // the status is already read: the channel is not touched again
    EXPECT_TRUE(reader->read(100, {}).empty());
    reader->close();
}

TEST_F(ServerSCPTransferTest, EmptyFileReadsItsStatusOnTheFirstReadOnly)
{
    const std::string file = scratchFolder_->makeFile("empty", "");
    auto reader = session_->openReader(file, 0, {});
    // With no data to deliver, the first read goes straight to the status. The second one, after
    // the session has closed, must answer from what the reader remembers.
    EXPECT_TRUE(reader->read(100, {}).empty());
    session_->close();
    EXPECT_TRUE(reader->read(100, {}).empty());
}

TEST_F(ServerSCPTransferTest, ReadingAfterTheSessionClosedFailsAndClosingStaysQuiet)
{
    const std::string file = scratchFolder_->makeFile("data", "abc");
    auto reader = session_->openReader(file, 0, {});
    // Both handles are opened before the session closes, so the errors below come from using them
    // and not from opening them.
    auto writer = session_->openWriterWithSize(path("upload"), 0, 3, {});
    session_->close();
    // All three bytes are still unread, so the reader cannot answer with the end of the file, as a
    // finished reader does after the session has closed.
    expectError(test::caught<TransferError>([&] { reader->read(10, {}); }), Category::network, std::nullopt,
                "the connection is closed");
    const Bytes bytes{'x'};
    expectError(test::caught<TransferError>([&] { writer->write(bytes, {}); }), Category::network,
                std::nullopt, "the connection is closed");
    reader->close();
    // Closing twice, and after the session is gone, must not throw.
    reader->close();
    writer->close();
}

TEST_F(ServerSCPTransferTest, WriterHoldsToTheAnnouncedSize)
{
    const std::string target = path("sized");
    auto writer = session_->openWriterWithSize(target, 0, 8, {});
    const Bytes ten(10, 'a');
    // Ten bytes against an announced eight: write itself refuses, without waiting for finish.
    expectError(test::caught<TransferError>([&] { writer->write(ten, {}); }), Category::protocolFailure,
                std::nullopt, "more data than the size SCP was told");
    writer->close();

    // The same target is opened again, so the refused writer before it must not stand in the way.
    auto shortWriter = session_->openWriterWithSize(target, 0, 8, {});
    const Bytes six(6, 'b');
    shortWriter->write(six, {});
    // Too little data can only be noticed here, since until finish another write could still bring
    // the missing two bytes.
    expectError(test::caught<TransferError>([&] { shortWriter->finish({}); }), Category::protocolFailure,
                std::nullopt, "the file ended after 6 of 8 bytes");
    shortWriter->close();

    // No write ever happens, so finish alone has to produce the empty file, whatever the earlier
    // attempts left under this name.
    auto emptyWriter = session_->openWriterWithSize(target, 0, 0, {});
    emptyWriter->finish({});
    emptyWriter->close();
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
}

// A transfer stopped midway ends as the executor ends it: its writer or reader goes unfinished. The session's
// one connection, which the panes list with, goes on: no stop ends it.
TEST_F(ServerSCPTransferTest, ATransferLeftMidwayLeavesTheConnectionWorking)
{
    const Bytes content = randomBytes(4 * 1024 * 1024);
    const auto size = static_cast<std::int64_t>(content.size());
    std::stop_source stop;
    auto writer = session_->openWriterWithSize(path("stopped upload"), 0, size, stop.get_token());
    writer->write(std::span(content).first(1024 * 1024), stop.get_token());
    stop.request_stop();
    // Destroys the writer after 1 MiB of the announced 4 MiB, with neither finish nor close
    // called.
    writer.reset();
    const std::string file = path("stopped download");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
    // The test process wrote this file itself, so it is handed to the account the server works
    // under before it is fetched.
    giveToTestAccount(file);
    auto reader = session_->openReader(file, 0, {});
    // At most 65,536 of 4,194,304 bytes are taken, so the reader is dropped with most of the file
    // still to come.
    EXPECT_FALSE(reader->read(65536, {}).empty());
    reader.reset();

    EXPECT_FALSE(session_->connectionEnded());
    const ListingResult listing = session_->listDirectoryLenient(folder_.string(), {});
    EXPECT_TRUE(std::ranges::any_of(
        listing.entries, [](const RemoteEntry &entry) { return entry.name == "stopped download"; }));
    auto next = session_->openWriterWithSize(path("next"), 0, 3, {});
    next->write(std::span(content).first(3), {});
    next->finish({});
    // The size is checked while the writer is still open: once finish has returned, the file must
    // be stored in full.
    EXPECT_EQ(std::filesystem::file_size(path("next")), 3u);
}

TEST_F(ServerSCPTransferTest, ServerThatCannotStoreTheFileIsHeardAtTheFinish)
{
    // /dev/full takes the file's opening and then fails every write.
    const Bytes content(100'000, 'z');
    auto writer = session_->openWriterWithSize("/dev/full", 0, static_cast<std::int64_t>(content.size()), {});
    writer->write(content, {});
    // All 100,000 bytes are taken without complaint, and the server's failure surfaces only when
    // finish collects its answer. Lack of space has a category of its own, so it is not reported
    // as a protocol failure.
    expectError(test::caught<TransferError>([&] { writer->finish({}); }), Category::quotaOrSpace, "exit:1",
                "the server did not store the file: scp: /dev/full: No space left on device");
    writer->close();
}

TEST_F(ServerSCPTransferTest, RefusedOpeningsAndPositions)
{
    const std::string file = scratchFolder_->makeFile("data", "abc");
    expectError(test::caught<TransferError>([&] { session_->openReader(file, 1, {}); }),
                Category::unsupportedOperation, std::nullopt,
                "SCP cannot start reading part-way into a file");
    // The refusal must come before anything reaches the server: the last check of this test still
    // finds the file's three bytes.
    expectError(test::caught<TransferError>([&] { session_->openWriterWithSize(file, 1, 3, {}); }),
                Category::unsupportedOperation, std::nullopt, "SCP cannot continue a file that was started");
    // A missing size and a negative one are refused alike, while zero is a valid size.
    for (const std::optional<std::int64_t> size :
         {std::optional<std::int64_t>(), std::optional<std::int64_t>(-1)})
        expectError(test::caught<TransferError>([&] { session_->openWriterWithSize(file, 0, size, {}); }),
                    Category::unsupportedOperation, std::nullopt,
                    "SCP cannot send a file whose size is not known");

    const std::string missing = path("missing");
    const auto fetch = test::caught<TransferError>([&] { session_->openReader(missing, 0, {}); });
    ASSERT_TRUE(fetch);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test. The text after the prefix is left open.
    EXPECT_EQ(fetch->message().rfind("fetch " + missing + " over SCP: ", 0), 0u) << fetch->message();
    // An upload announces its file with the first byte, so that is where a refusal shows.
    const std::string forbidden = "/root/corvane-scp-test";
    // Opening succeeds even for a path the account may not write to; the error is expected from
    // the write below.
    const auto forbiddenWriter = session_->openWriterWithSize(forbidden, 0, 1, {});
    const Bytes one{'x'};
    const auto send = test::caught<TransferError>([&] { forbiddenWriter->write(one, {}); });
    ASSERT_TRUE(send);
    EXPECT_EQ(send->message().rfind("send " + forbidden + " over SCP: ", 0), 0u) << send->message();
    EXPECT_FALSE(std::filesystem::exists(forbidden));

    // Failed openings leave the session usable.
    EXPECT_EQ(session_->stat(file, {}).size, 3);
}

} // namespace
} // namespace corvane
