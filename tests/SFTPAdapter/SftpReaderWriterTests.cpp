// The SFTP reader and writer against the test sshd: streamed contents arrive intact, resumes are checked,
// and a write that the server refuses is never finished over.

#include "tests/SFTPAdapter/ErrorCapture.h"
#include "tests/SFTPAdapter/SftpTestServer.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <tuple>
#include <utility>
#include <variant>

#include <sys/stat.h>

namespace corvane {
namespace {

using test::errorOf;

Bytes randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (std::uint8_t &byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

std::string sha256Of(const std::string &path)
{
    return test::runCommand({"sha256sum", path}).standardOutput.substr(0, 64);
}

Bytes readAll(ByteReader &reader, std::size_t chunk)
{
    Bytes all;
    for (;;) {
        const Bytes part = reader.read(chunk, {});
        if (part.empty())
            return all;
        all.insert(all.end(), part.begin(), part.end());
    }
}

void expectWriteRefused(const TransferError &error)
{
    EXPECT_EQ(error.category(), TransferErrorCategory::protocolFailure);
    EXPECT_EQ(error.protocolCode(), "sftp:4");
    EXPECT_EQ(error.message(), "write failed for ");
}

class ServerSftpReaderWriterTests : public test::SftpServerTest {};

TEST_F(ServerSftpReaderWriterTests, AWrittenFileIsByteIdenticalOnTheServerAndReadsBackWhole)
{
    const Bytes content = randomBytes(9 * 1024 * 1024 + 12345, 7);
    const std::string remote = *folder / "big.bin";
    auto writer = session->openWriter(remote, 0, {});
    // Pieces of every size around the pipelining window: tiny, odd, 1 MiB, larger than the window.
    std::size_t offset = 0;
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, std::size_t{1} << 20, std::size_t{3} << 20,
                              std::size_t{65535}}) {
        writer->write(std::span(content).subspan(offset, piece), {});
        offset += piece;
    }
    writer->write(std::span(content).subspan(offset), {});
    writer->sync({});
    writer->finish({});
    writer->close();

    test::TempFolder local;
    const std::string expectedPath = (local / "expected.bin").string();
    std::ofstream(expectedPath, std::ios::binary)
        .write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
    EXPECT_EQ(sha256Of(remote), sha256Of(expectedPath));

    auto reader = session->openReader(remote, 0, {});
    EXPECT_EQ(readAll(*reader, 1 << 20), content);
    reader->close();
}

TEST_F(ServerSftpReaderWriterTests, ReadsFromTheOffsetToTheEndAndThenNothing)
{
    const std::string file = folder->makeFile("digits", "0123456789");
    auto reader = session->openReader(file, 5, {});
    const Bytes rest = readAll(*reader, 3);
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "56789");
    EXPECT_TRUE(reader->read(10, {}).empty());
}

TEST_F(ServerSftpReaderWriterTests, WritingAtZeroEmptiesAnExistingFile)
{
    const std::string file = folder->makeFile("f", std::string(1000, 'x'));
    auto writer = session->openWriterWithSize(file, 0, 999999, {});
    writer->write(Bytes{'a', 'b'}, {});
    writer->finish({});
    EXPECT_EQ(test::contentOf(file), "ab");
}

std::uint16_t modeOnDisk(const std::string &path)
{
    return static_cast<std::uint16_t>(std::filesystem::status(path).permissions() &
                                      std::filesystem::perms::mask);
}

// The lstat that goes out with an open at offset 0 reports the mode the open left the file with, and is
// always answered: the requests after it on the same connection get their own answers.
TEST_F(ServerSftpReaderWriterTests, AWriterOpenedAtZeroKnowsTheModeItsFileWasOpenedWith)
{
    const std::string created = *folder / "new";
    auto fresh = session->openWriter(created, 0, {});
    EXPECT_EQ(fresh->permissionsWhenOpened(), modeOnDisk(created));

    const std::string kept = folder->makeFile("kept", "old content");
    std::filesystem::permissions(kept, std::filesystem::perms(0640));
    auto emptied = session->openWriter(kept, 0, {});
    EXPECT_EQ(emptied->permissionsWhenOpened(), 0640);

    const std::string resumed = folder->makeFile("resumed", "12345");
    auto continued = session->openWriter(resumed, 5, {});
    EXPECT_EQ(continued->permissionsWhenOpened(), std::nullopt);

    const TransferError refused = errorOf([&] { session->openWriter(*folder / "missing/file", 0, {}); });
    EXPECT_EQ(refused.message(), "open for writing failed for " + (*folder / "missing/file"));
    EXPECT_EQ(refused.protocolCode(), "sftp:2");

    for (ByteWriter *writer : {fresh.get(), emptied.get(), continued.get()}) {
        writer->write(Bytes{'z'}, {});
        writer->finish({});
    }
    EXPECT_EQ(test::contentOf(kept), "z");
    EXPECT_EQ(test::contentOf(resumed), "12345z");
    EXPECT_EQ(session->stat(created, {}).size, 1);
}

// The date goes through the handle with the finish (keeping the access time the open saw), and the lstat
// after the close sees the finished file, or nothing when the name went meanwhile.
TEST_F(ServerSftpReaderWriterTests, AWriterOpenedAtZeroSetsTheDateAsItFinishesAndLooksAtTheClosedFile)
{
    const std::string path = *folder / "dated";
    const Date date = Date(std::chrono::seconds(1'700'000'000)) + std::chrono::milliseconds(750);
    auto writer = session->openWriter(path, 0, {});
    struct stat opened {};
    ASSERT_EQ(::stat(path.c_str(), &opened), 0);
    EXPECT_TRUE(writer->setModificationTimeAtFinish(date));
    writer->write(Bytes(5000, 'd'), {});
    writer->finish({});
    const std::optional<RemoteEntry> after = writer->entryAfterFinish();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, session->stat(path, {}));
    EXPECT_EQ(after->size, 5000);
    EXPECT_EQ(after->modifiedAt, Date(std::chrono::seconds(1'700'000'000)));
    struct stat finished {};
    ASSERT_EQ(::stat(path.c_str(), &finished), 0);
    EXPECT_EQ(finished.st_atime, opened.st_atime);

    // A resumed file was not looked at with its open, so its date is left to the caller.
    auto resumed = session->openWriter(path, 5000, {});
    EXPECT_FALSE(resumed->setModificationTimeAtFinish(date));
    resumed->write(Bytes{'e'}, {});
    resumed->finish({});
    EXPECT_EQ(resumed->entryAfterFinish().value_or(RemoteEntry{}).size, 5001);

    auto removed = session->openWriter(*folder / "gone", 0, {});
    removed->write(Bytes{'g'}, {});
    std::filesystem::remove(*folder / "gone");
    removed->finish({});
    EXPECT_EQ(removed->entryAfterFinish(), std::nullopt);
}

// A reader asked to look at its close sees the file as a stat after the close would; nothing when the name
// went meanwhile or when it was not asked.
TEST_F(ServerSftpReaderWriterTests, AReaderLooksAtItsFileWithTheClose)
{
    const std::string path = folder->makeFile("read", std::string(3000, 'r'));
    auto looking = session->openReader(path, 0, {});
    EXPECT_TRUE(looking->lookAtClose());
    EXPECT_EQ(looking->read(4096, {}).size(), 3000u);
    folder->makeFile("read", std::string(10, 'n'));
    looking->close();
    ASSERT_TRUE(looking->entryAfterClose().has_value());
    EXPECT_EQ(*looking->entryAfterClose(), session->stat(path, {}));
    EXPECT_EQ(looking->entryAfterClose()->size, 10);

    auto silent = session->openReader(path, 0, {});
    silent->close();
    EXPECT_EQ(silent->entryAfterClose(), std::nullopt);

    auto removed = session->openReader(path, 0, {});
    EXPECT_TRUE(removed->lookAtClose());
    std::filesystem::remove(path);
    removed->close();
    EXPECT_EQ(removed->entryAfterClose(), std::nullopt);
}

TEST_F(ServerSftpReaderWriterTests, ResumesOntoAFileOfExactlyTheConfirmedLength)
{
    const std::string file = folder->makeFile("partial", std::string(100, 'a'));
    auto writer = session->openWriter(file, 100, {});
    writer->write(Bytes(50, 'b'), {});
    writer->finish({});
    EXPECT_EQ(test::contentOf(file), std::string(100, 'a') + std::string(50, 'b'));
}

TEST_F(ServerSftpReaderWriterTests, RefusesToResumeOntoAShorterFile)
{
    const std::string file = folder->makeFile("partial", std::string(99, 'a'));
    const TransferError error = errorOf([&] { session->openWriter(file, 100, {}); });
    EXPECT_EQ(error.category(), TransferErrorCategory::protocolFailure);
    EXPECT_EQ(error.message(),
              file + " holds 99 bytes, fewer than the 100 confirmed, so it cannot be resumed");
    EXPECT_EQ(test::contentOf(file), std::string(99, 'a'));
}

// A run cut off mid-pipeline leaves bytes beyond its last confirmed offset: they are written over.
TEST_F(ServerSftpReaderWriterTests, ResumingOntoALongerFileWritesOnFromTheConfirmedLength)
{
    const std::string file = folder->makeFile("partial", std::string(1000, 'a'));
    auto writer = session->openWriter(file, 100, {});
    writer->write(Bytes(50, 'b'), {});
    writer->finish({});
    EXPECT_EQ(test::contentOf(file), std::string(100, 'a') + std::string(50, 'b') + std::string(850, 'a'));
}

TEST_F(ServerSftpReaderWriterTests, EveryCallAfterCloseOrFinishFailsWithTheConnectionIsClosed)
{
    const std::string file = folder->makeFile("f", "content");
    auto reader = session->openReader(file, 0, {});
    reader->close();
    reader->close();
    EXPECT_EQ(errorOf([&] { reader->read(10, {}); }).message(), "the connection is closed");

    auto writer = session->openWriter(*folder / "g", 0, {});
    writer->finish({});
    for (auto &call : std::vector<std::function<void()>>{
             [&] { writer->write(Bytes{1}, {}); }, [&] { writer->sync({}); }, [&] { writer->finish({}); }}) {
        const TransferError error = errorOf(call);
        EXPECT_EQ(error.category(), TransferErrorCategory::network);
        EXPECT_EQ(error.message(), "the connection is closed");
    }
}

TEST_F(ServerSftpReaderWriterTests, TwoInterleavedWritersBothArriveWhole)
{
    const Bytes first = randomBytes(5 * 1024 * 1024, 1);
    const Bytes second = randomBytes(5 * 1024 * 1024 + 17, 2);
    auto writerA = session->openWriter(*folder / "a", 0, {});
    auto writerB = session->openWriter(*folder / "b", 0, {});
    const std::size_t chunk = 700 * 1024;
    for (std::size_t offset = 0; offset < second.size(); offset += chunk) {
        if (offset < first.size())
            writerA->write(std::span(first).subspan(offset, std::min(chunk, first.size() - offset)), {});
        writerB->write(std::span(second).subspan(offset, std::min(chunk, second.size() - offset)), {});
    }
    writerA->finish({});
    writerB->finish({});
    const std::string a = test::contentOf(*folder / "a");
    const std::string b = test::contentOf(*folder / "b");
    EXPECT_TRUE(Bytes(a.begin(), a.end()) == first);
    EXPECT_TRUE(Bytes(b.begin(), b.end()) == second);
}

TEST_F(ServerSftpReaderWriterTests, TwoInterleavedReadersBothReadWhole)
{
    // libssh2 keeps one read state per SFTP session, so a read must never leave it half-way for the other
    // file's next read to find.
    const Bytes first = randomBytes(24 * 1024 * 1024, 3);
    const Bytes second = randomBytes(24 * 1024 * 1024 + 5, 4);
    for (const auto &[name, content] : {std::pair{"a", &first}, std::pair{"b", &second}})
        std::ofstream(*folder / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(content->data()),
                   static_cast<std::streamsize>(content->size()));
    auto readerA = session->openReader(*folder / "a", 0, {});
    auto readerB = session->openReader(*folder / "b", 0, {});
    Bytes readA;
    Bytes readB;
    for (bool moreA = true, moreB = true; moreA || moreB;) {
        for (auto [reader, into, more] :
             {std::tuple{readerA.get(), &readA, &moreA}, std::tuple{readerB.get(), &readB, &moreB}}) {
            if (!*more)
                continue;
            const Bytes part = reader->read(256 * 1024, {});
            into->insert(into->end(), part.begin(), part.end());
            *more = !part.empty();
        }
    }
    EXPECT_TRUE(readA == first);
    EXPECT_TRUE(readB == second);
}

// /dev/full takes every open and refuses every write (the server answers each write request with a failure
// status), so it shows when bytes leave and what happens to a file once a write failed.
TEST_F(ServerSftpReaderWriterTests, PendingBytesLeaveOnlyBeyondTheWindowAndARefusedWriteFailsTheFileForGood)
{
    auto writer = session->openWriter("/dev/full", 0, {});
    const Bytes mebibyte(1 << 20, 'x');
    writer->write(mebibyte, {}); // 1 MiB pending: nothing has been sent yet
    // From here the writes run behind the caller: the refusal fails this write or the next call.
    try {
        writer->write(mebibyte, {});
        writer->write(mebibyte, {});
    } catch (const TransferError &error) {
        expectWriteRefused(error);
    }
    expectWriteRefused(errorOf([&] { writer->sync({}); }));
    expectWriteRefused(errorOf([&] { writer->write(Bytes{1}, {}); }));
    expectWriteRefused(errorOf([&] { writer->sync({}); }));
    expectWriteRefused(errorOf([&] { writer->finish({}); }));
    writer->close();
    // The library dropped requests it had partly sent, so the connection could not go on.
    EXPECT_EQ(errorOf([&] { session->stat("/dev/full", {}); }).message(), "the connection is closed");
}

TEST_F(ServerSftpReaderWriterTests, AnOperationThatSettlesARefusedWriteFailsAndTheWriterNeverFinishes)
{
    folder->makeFile("f", "x");
    auto writer = session->openWriter("/dev/full", 0, {});
    writer->write(Bytes(100 * 1024, 'x'), {});
    // The stat completes the writer's pending bytes first; their refusal is the stat's failure.
    expectWriteRefused(errorOf([&] { session->stat(*folder / "f", {}); }));
    EXPECT_EQ(errorOf([&] { session->stat(*folder / "f", {}); }).message(), "the connection is closed");
    expectWriteRefused(errorOf([&] { writer->finish({}); }));
    expectWriteRefused(errorOf([&] { writer->write(Bytes{1}, {}); }));
}

// A small file's bytes stay with its writer until it passes them on: no other operation completes them (so
// a refusal shows only at the writer's finish, which it fails), and a close without a finish still leaves
// them in the file.
TEST_F(ServerSftpReaderWriterTests, ASmallFilesBytesWaitForItsWriterAndACloseStillLeavesThemInTheFile)
{
    folder->makeFile("f", "x");
    auto refused = session->openWriter("/dev/full", 0, {});
    refused->write(Bytes(1000, 'x'), {});
    EXPECT_EQ(session->stat(*folder / "f", {}).size, 1);
    expectWriteRefused(errorOf([&] { refused->finish({}); }));

    auto fresh = test::openSftpSession(server, server.port);
    auto closed = fresh->openWriter(*folder / "closed", 0, {});
    closed->write(Bytes(3000, 'c'), {});
    closed->write(Bytes(40, 'd'), {});
    closed->close();
    EXPECT_EQ(test::contentOf(*folder / "closed"), std::string(3000, 'c') + std::string(40, 'd'));
}

// A writer asked to look at its target does so with its finish: the entry there as a stat shows it, or the
// stat's failure when nothing is there; a writer not asked says nothing.
TEST_F(ServerSftpReaderWriterTests, AWriterLooksAtItsTargetWithItsFinish)
{
    const std::string taken = folder->makeFile("taken", std::string(70, 't'));
    const std::string free = *folder / "free";
    for (const std::string &target : {taken, free}) {
        auto writer = session->openWriter(*folder / "partial", 0, {});
        EXPECT_TRUE(writer->lookAtTargetAtFinish(target));
        writer->write(Bytes(10, 'p'), {});
        writer->finish({});
        const auto found = writer->targetAtFinish();
        ASSERT_TRUE(found.has_value());
        if (target == taken) {
            ASSERT_TRUE(std::holds_alternative<RemoteEntry>(*found));
            EXPECT_EQ(std::get<RemoteEntry>(*found), session->stat(taken, {}));
        } else {
            ASSERT_TRUE(std::holds_alternative<TransferError>(*found));
            EXPECT_EQ(std::get<TransferError>(*found).category(), TransferErrorCategory::notFound);
        }
        EXPECT_EQ(writer->entryAfterFinish().value_or(RemoteEntry{}).size, 10);
    }
    auto unasked = session->openWriter(*folder / "partial", 0, {});
    unasked->finish({});
    EXPECT_FALSE(unasked->targetAtFinish().has_value());
}

} // namespace
} // namespace corvane
