#pragma once

// Runs peers/scripted_ssh_server.py (paramiko under /usr/bin/python3) for the length of a test: a small SSH
// server that misbehaves on purpose where OpenSSH cannot be made to. See the script for its modes.

#include "tests/SFTPAdapter/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

class ScriptedSSHServer {
public:
    // Starts the server in `mode` with a host key of `hostKey` (ecdsa256, ecdsa384, ecdsa521, dss, rsa) and
    // the script's further `options` ("--kex", name; "--delay", seconds).
    explicit ScriptedSSHServer(const std::string &mode, const std::string &hostKey = "ecdsa256",
                               const std::vector<std::string> &options = {})
    {
        const std::filesystem::path script = sourceFolder() / "peers" / "scripted_ssh_server.py";
        const std::string log = (folder_ / "connections.log").string();
        std::vector<std::string> arguments{
            "/usr/bin/python3", script.string(), mode, "--host-key", hostKey, "--log", log};
        arguments.insert(arguments.end(), options.begin(), options.end());
        process_.emplace(std::move(arguments));
        const std::optional<std::string> portLine = process_->readLine();
        fingerprint_ = process_->readLine().value_or("");
        if (portLine && !portLine->empty())
            port_ = static_cast<std::uint16_t>(std::stoi(*portLine));
    }

    ScriptedSSHServer(const ScriptedSSHServer &) = delete;
    ScriptedSSHServer &operator=(const ScriptedSSHServer &) = delete;

    bool isRunning() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    // The host key's fingerprint as the server computed it.
    const std::string &fingerprint() const { return fingerprint_; }

    // How many connections the server has accepted so far.
    int connectionCount() const
    {
        std::ifstream log(folder_ / "connections.log");
        int count = 0;
        for (std::string line; std::getline(log, line);)
            ++count;
        return count;
    }

private:
    // This header's folder. The compiler names it relative to the build folder (Ninja), which is the first
    // folder above the test executable that holds CMakeCache.txt, or absolutely (other generators).
    static std::filesystem::path sourceFolder()
    {
        const std::filesystem::path header(__FILE__);
        if (header.is_absolute())
            return header.parent_path();
        std::error_code error;
        for (auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
             !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
            if (std::filesystem::exists(folder / "CMakeCache.txt"))
                return (folder / header).lexically_normal().parent_path();
        }
        return header.parent_path();
    }

    TempFolder folder_;
    std::optional<ChildProcess> process_;
    std::uint16_t port_ = 0;
    std::string fingerprint_;
};

} // namespace corvane::test

// Declares `ScriptedSSHServer var(args...)` or ends the test when the server cannot run here (no
// /usr/bin/python3 with paramiko): a failure under CI, a skip elsewhere.
#define CORVANE_START_SCRIPTED_SERVER(var, ...)                                                              \
    ::corvane::test::ScriptedSSHServer var(__VA_ARGS__);                                                     \
    if (!var.isRunning()) {                                                                                  \
        if (::corvane::test::runningUnderCi())                                                               \
            GTEST_FAIL() << "the scripted SSH server did not start (is python3-paramiko installed?)";        \
        else                                                                                                 \
            GTEST_SKIP() << "the scripted SSH server did not start (is python3-paramiko installed?)";        \
    }
