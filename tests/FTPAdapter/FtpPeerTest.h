#pragma once

// A test fixture with a scripted FTP peer and sessions that talk to it.

#include "FTPAdapter/FTPSession.h"
#include "TransferCore/TransferError.h"
#include "tests/FTPAdapter/ScriptedFtpPeer.h"
#include "tests/support/CaughtError.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace corvane::test {

class FtpPeerTest : public testing::Test {
protected:
    ~FtpPeerTest() override { released = true; }

    std::shared_ptr<FTPSession> session(std::string username = "tester", std::string password = "secret",
                                        std::string host = "127.0.0.1")
    {
        return FTPSession::create(Endpoint::make(std::move(host), peer.port(), TransferProtocol::ftp),
                                  FTPCredentials{std::move(username), std::move(password), std::nullopt});
    }

    // The TransferError that `operation` throws; a test failure when it throws none.
    template <typename F> std::optional<TransferError> failureOf(F &&operation)
    {
        auto error = caught<TransferError>(std::forward<F>(operation));
        if (!error)
            ADD_FAILURE() << "the operation did not fail";
        return error;
    }

    // Answers a listing command with `body` over the data connection.
    static ScriptedFtpPeer::Handler listing(std::string body)
    {
        return [body = std::move(body)](FtpControl &c, const std::string &) {
            c.reply("150 Here it comes");
            c.sendData(body);
            c.reply("226 Done");
        };
    }

    static ScriptedFtpPeer::Handler answer(std::string line)
    {
        return [line = std::move(line)](FtpControl &c, const std::string &) { c.reply(line); };
    }

    // Opens the data connection, sends `first` and then holds the transfer open, sending nothing more,
    // until the test ends: a server that stalls.
    ScriptedFtpPeer::Handler stalling(std::string first = {})
    {
        return [this, first = std::move(first)](FtpControl &c, const std::string &) {
            c.reply("150 Here it comes");
            Socket data = c.acceptData();
            sendAll(data, first);
            test::eventually([this] { return released.load(); }, std::chrono::hours(1),
                             std::chrono::milliseconds(20));
        };
    }

    std::atomic<bool> released = false; // declared before the peer, whose threads read it until they end
    ScriptedFtpPeer peer;
};

// Expects `error` to be there with `category`, `code` (none: no protocol code) and `message`.
inline void expectError(const std::optional<TransferError> &error, TransferErrorCategory category,
                        std::optional<std::string> code, const std::string &message)
{
    ASSERT_TRUE(error);
    EXPECT_EQ(toString(error->category()), toString(category));
    EXPECT_EQ(error->protocolCode(), code);
    EXPECT_EQ(error->message(), message);
    EXPECT_FALSE(error->side());
}

} // namespace corvane::test
