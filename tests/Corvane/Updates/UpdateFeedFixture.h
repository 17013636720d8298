#pragma once

// What the update tests publish: an Ed25519 key made with the openssl command for the test alone, feeds
// signed with it, downloads with their digests, and a local HTTPS server (python3's http.server behind TLS
// with a certificate made for 127.0.0.1 at test time) that serves the test's folder.

#include "Corvane/Updates/UpdateDownload.h"
#include "Corvane/Updates/UpdateFeed.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace corvane::test {

inline void writeTestFile(const std::filesystem::path &file, const std::string &bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readTestFile(const std::filesystem::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// An update as the feed reports one found: only its version and build.
inline UpdateItem foundUpdate(const char *version, std::int64_t build)
{
    UpdateItem update;
    update.version = version;
    update.build = build;
    return update;
}

inline std::string fileURL(const std::filesystem::path &file)
{
    return "file://" + file.string();
}

// A key pair in `folder`; the private half never leaves it.
class FeedSigner {
public:
    explicit FeedSigner(const std::filesystem::path &folder, const std::string &name = "feed-key")
        : privateKey_(folder / (name + ".pem"))
    {
        runChecked({"openssl", "genpkey", "-algorithm", "ed25519", "-out", privateKey_.string()});
        const auto publicFile = folder / (name + ".der");
        runChecked({"openssl", "pkey", "-in", privateKey_.string(), "-pubout", "-outform", "DER", "-out",
                    publicFile.string()});
        // The DER form ends with the 32 raw bytes of the key.
        const std::string der = readTestFile(publicFile);
        EXPECT_EQ(der.size(), 44u);
        for (std::size_t index = 0; index < publicKey_.size(); ++index)
            publicKey_[index] = static_cast<std::uint8_t>(der[der.size() - 32 + index]);
    }

    const UpdatePublicKey &publicKey() const { return publicKey_; }

    // Writes `text` to `feed` and its signature to `feed`.sig.
    void publish(const std::filesystem::path &feed, const std::string &text) const
    {
        writeTestFile(feed, text);
        runChecked({"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", privateKey_.string(), "-in",
                    feed.string(), "-out", feed.string() + ".sig"});
    }

private:
    static void runChecked(const std::vector<std::string> &argv)
    {
        const auto output = runCommand(argv);
        ASSERT_EQ(output.exitCode, 0) << argv[0] << ' ' << argv[1];
    }

    std::filesystem::path privateKey_;
    UpdatePublicKey publicKey_{};
};

// One feed entry as JSON text.
inline std::string feedEntry(const std::string &version, std::int64_t build, const std::string &url,
                             std::int64_t size, const std::string &sha256, const std::string &channel = {})
{
    std::string entry = R"({"version":")" + version + R"(","build":)" + std::to_string(build) +
                        R"(,"url":")" + url + R"(","size":)" + std::to_string(size) + R"(,"sha256":")" +
                        sha256 + '"';
    if (!channel.empty())
        entry += R"(,"channel":")" + channel + '"';
    return entry + '}';
}

// python3's file server over TLS on 127.0.0.1 and a port the system picks, serving `root` until the object
// goes. Its certificate (made for 127.0.0.1 at start) is the only authority a client needs to trust it.
class LocalHTTPSServer {
public:
    LocalHTTPSServer(const std::filesystem::path &root, const std::filesystem::path &scratch)
        : certificate_(scratch / "server-cert.pem")
    {
        const auto key = scratch / "server-key.pem";
        const auto made = runCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                      "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key.string(),
                                      "-out", certificate_.string(), "-days", "1", "-subj", "/CN=127.0.0.1",
                                      "-addext", "subjectAltName=IP:127.0.0.1"});
        if (made.exitCode != 0)
            throw std::runtime_error("the test certificate could not be made");
        static constexpr const char *script = R"(
import functools, http.server, ssl, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=sys.argv[1]))
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe for the test server");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipeEnds[1], STDOUT_FILENO);
            const std::string rootText = root.string(), certText = certificate_.string(),
                              keyText = key.string();
            ::execl("/usr/bin/python3", "python3", "-c", script, rootText.c_str(), certText.c_str(),
                    keyText.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        std::string line;
        char character = 0;
        while (::read(pipeEnds[0], &character, 1) == 1 && character != '\n')
            line += character;
        ::close(pipeEnds[0]);
        if (pid_ < 0 || line.empty())
            throw std::runtime_error("the test HTTPS server did not start");
        port_ = std::stoi(line);
    }

    ~LocalHTTPSServer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    std::string url(const std::string &name) const
    {
        return "https://127.0.0.1:" + std::to_string(port_) + "/" + name;
    }
    const std::filesystem::path &certificate() const { return certificate_; }

private:
    std::filesystem::path certificate_;
    pid_t pid_ = -1;
    int port_ = 0;
};

} // namespace corvane::test
