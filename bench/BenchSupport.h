#pragma once

// Small helpers shared by the benchmark programs.

#include "TransferCore/ByteReader.h"
#include "TransferCore/ByteWriter.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace corvane::bench {

// The value of an environment variable, or nullptr when it is unset or empty.
inline const char *environmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The lines of the file named by the environment variable `variable`, or what `make` gives when it is unset:
// the benchmarks read the inputs their comparison scripts also hand to the standard tools.
inline std::vector<std::string> linesFromEnvironment(const char *variable,
                                                     const std::function<std::vector<std::string>()> &make)
{
    const char *path = environmentValue(variable);
    if (!path)
        return make();
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1 when it is missing.
inline std::int64_t statusKib(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

// Makes the peak resident size (VmHWM) start again from the present one.
inline void restartPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A private folder (mkdtemp) under the system's temporary folder, removed with what is in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Times `write` once per iteration, each into a fresh folder made (untimed) under CORVANE_BENCH_OUT and left
// there for the comparison script to empty, or else under the temporary folder and removed after the
// iteration, untimed.
inline void writeIntoFreshFolders(benchmark::State &state,
                                  const std::function<void(const std::string &)> &write)
{
    const char *outValue = environmentValue("CORVANE_BENCH_OUT");
    const std::filesystem::path outRoot =
        outValue != nullptr ? std::filesystem::path(outValue) : std::filesystem::temp_directory_path();
    for (auto _ : state) {
        state.PauseTiming();
        std::string pattern = (outRoot / "corvane-out-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            state.SkipWithError("cannot make the output folder");
            return;
        }
        state.ResumeTiming();
        write(pattern);
        if (outValue == nullptr) {
            state.PauseTiming();
            std::filesystem::remove_all(pattern);
            state.ResumeTiming();
        }
    }
}

// Reads `reader` to its end in chunks of `chunkSize` bytes into a new local file at `path` (0600, replacing
// what is there) and returns how many bytes it wrote. Throws std::system_error when the file cannot be
// written.
inline std::int64_t copyToLocalFile(ByteReader &reader, const std::string &path, std::size_t chunkSize)
{
    const int target = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (target < 0)
        throw std::system_error(errno, std::generic_category(), "cannot create " + path);
    std::int64_t written = 0;
    for (Bytes chunk = reader.read(chunkSize, {}); !chunk.empty(); chunk = reader.read(chunkSize, {})) {
        if (::write(target, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
            const int error = errno;
            ::close(target);
            throw std::system_error(error, std::generic_category(), "cannot write " + path);
        }
        written += static_cast<std::int64_t>(chunk.size());
    }
    ::close(target);
    return written;
}

// Writes the local file at `path` to `writer` in chunks of `chunkSize` bytes, asking the writer to sync after
// every `syncEvery` bytes when that is above 0, and returns how many bytes it wrote. Neither finishes nor
// closes the writer. Throws std::system_error when the file cannot be read.
inline std::int64_t copyFromLocalFile(const std::string &path, ByteWriter &writer, std::size_t chunkSize,
                                      std::int64_t syncEvery = 0)
{
    const int source = ::open(path.c_str(), O_RDONLY);
    if (source < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path);
    Bytes chunk(chunkSize);
    std::int64_t written = 0;
    std::int64_t sinceSync = 0;
    ssize_t count = 0;
    while ((count = ::read(source, chunk.data(), chunk.size())) > 0) {
        writer.write(std::span(chunk).first(static_cast<std::size_t>(count)), {});
        written += count;
        sinceSync += count;
        if (syncEvery > 0 && sinceSync >= syncEvery) {
            writer.sync({});
            sinceSync = 0;
        }
    }
    const int error = errno;
    ::close(source);
    if (count < 0)
        throw std::system_error(error, std::generic_category(), "cannot read " + path);
    return written;
}

// The iterations of a download benchmark: each opens a session with `openSession`, reads `remote` into the
// local file `copy` and closes both; the bytes read are reported.
template <typename OpenSession>
void runDownloads(benchmark::State &state, const OpenSession &openSession, const std::string &remote,
                  const std::string &copy, std::size_t chunkSize)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        auto session = openSession();
        auto reader = session->openReader(remote, 0, {});
        try {
            bytes += copyToLocalFile(*reader, copy, chunkSize);
        } catch (const std::system_error &) {
            state.SkipWithError("cannot write the local copy");
        }
        reader->close();
        session->close();
    }
    state.SetBytesProcessed(bytes);
}

} // namespace corvane::bench
