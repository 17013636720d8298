#pragma once

// An SCP session on the test sshd, signed in as the test account, with a scratch folder of its own.

#include "SFTPAdapter/SCPSession.h"
#include "tests/SFTPAdapter/SSHTestServer.h"
#include "tests/SFTPAdapter/SftpTestServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace corvane::test {

class SCPServerTest : public SSHServerTest {
protected:
    void SetUp() override
    {
        SSHServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        session_ = SCPSession::make(signedIn(), "app.corvane.scp." + host_ + ".TEST");
        scratchFolder_.emplace(scratch_.string());
        folder_ = scratchFolder_->path();
    }

    // A file of the test account's holding `content`, with `mode`.
    void writeFile(const std::filesystem::path &path, const std::string &content, mode_t mode = 0644) const
    {
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
        giveToTestAccount(path);
    }

    // Makes `path` (made here by root) the test account's, as if the server had made it.
    void giveToTestAccount(const std::filesystem::path &path) const { scratchFolder_->giveToAccount(path); }

    // `name` in the scratch folder.
    std::string path(const std::string &name) const { return (folder_ / name).string(); }

    std::shared_ptr<SCPSession> session_;
    std::optional<ScratchFolder> scratchFolder_;
    std::filesystem::path folder_;
};

// Checks that `error` is there and is exactly {category, code, message, no side}.
inline void expectTransferError(const std::optional<TransferError> &error, TransferErrorCategory category,
                                const std::optional<std::string> &code, const std::string &message)
{
    ASSERT_TRUE(error);
    EXPECT_EQ(error->category(), category);
    EXPECT_EQ(error->protocolCode(), code);
    EXPECT_EQ(error->message(), message);
    EXPECT_FALSE(error->side());
}

} // namespace corvane::test
