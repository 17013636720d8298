#pragma once

// SFTP sessions on the test sshd (scripts/test-servers.sh), signed in as the test account with its key, and
// private folders in the account's scratch folder. sshd runs on this machine, so a test reads and prepares
// what the server sees directly on the file system (the tests run as root) under the same paths.

#include "tests/SFTPAdapter/SSHTestServer.h"
#include "tests/SFTPAdapter/SftpTestSession.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane::test {

// A fresh folder in the scratch folder, owned by the test account (as the scratch folder is), removed with
// everything in it when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string &scratch)
    {
        std::string pattern = scratch + "/sftp-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed in " + scratch);
        path_ = pattern;
        struct stat owner {};
        if (::stat(scratch.c_str(), &owner) != 0)
            throw std::runtime_error("cannot stat " + scratch);
        uid_ = owner.st_uid;
        gid_ = owner.st_gid;
        ::chmod(path_.c_str(), 0755);
        giveToAccount(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

    // Makes `path` (made here by root) the test account's, as if the server had made it.
    void giveToAccount(const std::string &path) const { ::lchown(path.c_str(), uid_, gid_); }

    // A file of the account's holding `content`.
    std::string makeFile(const std::string &name, const std::string &content) const
    {
        const std::string path = *this / name;
        std::ofstream(path, std::ios::binary) << content;
        giveToAccount(path);
        return path;
    }

    std::string makeFolder(const std::string &name) const
    {
        const std::string path = *this / name;
        std::filesystem::create_directory(path);
        giveToAccount(path);
        return path;
    }

private:
    std::string path_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// What a file on the server holds, read directly.
inline std::string contentOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A test with the server's variables read, a scratch folder of its own and one session on the sshd.
class SftpServerTest : public SSHServerTest {
protected:
    void SetUp() override
    {
        SSHServerTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        server = SftpServer{host_, port_, user_, key_, scratch_, log_};
        folder.emplace(scratch_);
        session = openSftpSession(server, server.port, settings());
    }

    // The bridge settings of the fixture's session.
    virtual SFTPBridgeSettings settings() const { return {}; }

    SftpServer server;
    std::optional<ScratchFolder> folder;
    std::shared_ptr<SFTPSession> session;
};

} // namespace corvane::test
