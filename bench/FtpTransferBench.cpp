// Uploads and downloads one large file through the FTP session's writer and reader against the test servers
// (vsftpd, plain and explicit TLS), and reports how far the process's memory grew while doing it: the bounded
// pipe keeps a stream near 4 MiB however large the file. bench/ftp-compare.sh runs it with 1 GiB and sets the
// times beside curl's on the same server; run alone, it moves CORVANE_BENCH_FTP_BYTES (default 64 MiB).
//
// Needs the variables of `scripts/test-servers.sh env`; without them every benchmark reports an error.

#include "TransferCore/TransferError.h"
#include "bench/FtpBenchSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace corvane {
namespace {

constexpr std::size_t chunkSize = 1 << 20;

std::int64_t benchBytes()
{
    const auto bytes = bench::ftpVariable("CORVANE_BENCH_FTP_BYTES");
    return bytes ? std::stoll(*bytes) : std::int64_t{64} << 20;
}

// The resident set of this process in bytes.
std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Samples the resident set every 5 ms while it lives; growth() is the most it rose above the start.
class MemoryWatch {
public:
    MemoryWatch() : start_(residentBytes()), peak_(start_)
    {
        sampler_ = std::thread([this] {
            while (!done_) {
                std::int64_t now = residentBytes();
                for (std::int64_t seen = peak_; now > seen && !peak_.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~MemoryWatch()
    {
        done_ = true;
        sampler_.join();
    }
    double growthMiB() const { return static_cast<double>(peak_ - start_) / (1 << 20); }

private:
    std::int64_t start_;
    std::atomic<std::int64_t> peak_;
    std::atomic<bool> done_ = false;
    std::thread sampler_;
};

std::string remotePath(const char *name)
{
    return "/corvane-bench-" + std::string(name) + "-" + std::to_string(::getpid()) + ".bin";
}

void upload(FTPSession &session, const std::string &path, std::int64_t bytes)
{
    const Bytes chunk(chunkSize, 0x5A);
    auto writer = session.openWriter(path, 0, {});
    for (std::int64_t sent = 0; sent < bytes; sent += static_cast<std::int64_t>(chunk.size())) {
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(bytes - sent, chunk.size()));
        writer->write(std::span(chunk.data(), size), {});
    }
    writer->finish({});
    writer->close();
}

std::int64_t download(FTPSession &session, const std::string &path)
{
    auto reader = session.openReader(path, 0, {});
    std::int64_t received = 0;
    for (Bytes chunk; !(chunk = reader->read(chunkSize, {})).empty();)
        received += static_cast<std::int64_t>(chunk.size());
    reader->close();
    return received;
}

enum class Direction { upload, download };

void transfer(benchmark::State &state, const char *portVariable, TransferProtocol protocol,
              Direction direction, const char *name)
{
    const auto session = bench::ftpBenchSession(portVariable, protocol);
    if (!session) {
        state.SkipWithError("the test servers' variables are not set (scripts/test-servers.sh env)");
        return;
    }
    const std::int64_t bytes = benchBytes();
    const std::string path = remotePath(name);
    double growth = 0;
    try {
        if (direction == Direction::download)
            upload(*session, path, bytes);
        for (auto _ : state) {
            MemoryWatch memory;
            if (direction == Direction::upload)
                upload(*session, path, bytes);
            else if (download(*session, path) != bytes)
                state.SkipWithError("the download was short");
            growth = std::max(growth, memory.growthMiB());
        }
        session->remove(path, {});
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["peak_rss_growth_MiB"] = growth;
}

// One pass each: a pass moves the whole file. Its processor time is the whole process's (every thread's, the
// transfer threads' included), for bench/ftp-compare.sh's seconds per GiB.
#define CORVANE_FTP_BENCH(name, port, protocol, direction)                                                   \
    BENCHMARK_CAPTURE(transfer, name, port, TransferProtocol::protocol, Direction::direction, #name)         \
        ->Iterations(1)                                                                                      \
        ->MeasureProcessCPUTime()                                                                            \
        ->UseRealTime()                                                                                      \
        ->Unit(benchmark::kMillisecond)

CORVANE_FTP_BENCH(uploadPlain, "CORVANE_TEST_FTP_PORT_PLAIN", ftp, upload);
CORVANE_FTP_BENCH(downloadPlain, "CORVANE_TEST_FTP_PORT_PLAIN", ftp, download);
CORVANE_FTP_BENCH(uploadTLS, "CORVANE_TEST_FTP_PORT_EXPLICIT", ftpsExplicit, upload);
CORVANE_FTP_BENCH(downloadTLS, "CORVANE_TEST_FTP_PORT_EXPLICIT", ftpsExplicit, download);

} // namespace
} // namespace corvane
