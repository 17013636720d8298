#pragma once

// What the tests of a pane's file operations share: waiting for an operation's text, and the local disk
// behind a service that can fail chosen calls the way other back-ends and volumes do.

#include "Corvane/Pane/PaneModel.h"
#include "tests/Corvane/Pane/PaneTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/LocalDiskPassThrough.h"

#include <QTest>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

namespace corvane::test {

// How long an operation may take before the test fails: long enough for a server on a loaded machine (a
// waiting test returns as soon as the operation is done).
inline constexpr int operationDeadline = 30'000;

// What the operation's future gave, once it finished; a test failure (and an empty value) after the deadline.
template <typename T> T resultOf(const QFuture<T> &future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, operationDeadline)) {
        ADD_FAILURE() << "the operation did not finish";
        return T();
    }
    return future.result();
}

// Whether the listing's future finished before the deadline.
inline bool listed(const QFuture<void> &future)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, operationDeadline);
}

// The SHA-256 of a file on this machine, as sha256sum prints it.
inline std::string sha256Of(const std::filesystem::path &file)
{
    return runCommand({"sha256sum", file.string()}).standardOutput.substr(0, 64);
}

inline std::string contentOfFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The local disk, except that the calls on chosen names fail: `stat` (as where the back-end may not look),
// `remove`, and `moveToTrash` with a chosen error (a volume without a Trash answers as LocalTrash does). It
// counts the renames it was asked for. Calls arrive on the background helper's threads.
class FailingDisk final : public LocalDiskPassThrough {
public:
    RemoteEntry stat(const std::string &path, std::stop_token stop) override
    {
        if (fails(uncheckable, path))
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt,
                                "no permission to look at " + path);
        return disk_.stat(path, stop);
    }
    void remove(const std::string &path, std::stop_token stop) override
    {
        if (fails(undeletable, path))
            throw TransferError(TransferErrorCategory::permissionDenied, std::nullopt,
                                "cannot delete " + path);
        disk_.remove(path, stop);
    }
    void rename(const std::string &from, const std::string &to, std::stop_token stop) override
    {
        {
            std::lock_guard lock(mutex_);
            ++renames_;
        }
        disk_.rename(from, to, stop);
    }
    void moveToTrash(const std::string &path, std::stop_token stop) override
    {
        if (trashRefusal) {
            if (*trashRefusal == TransferErrorCategory::unsupportedOperation)
                throw TransferError::unsupported("this volume has no Trash (" + path + ")");
            throw TransferError(*trashRefusal, std::nullopt, "the Trash refused " + path);
        }
        disk_.moveToTrash(path, stop);
    }

    int renames()
    {
        std::lock_guard lock(mutex_);
        return renames_;
    }

    // Names (last components) whose calls fail; set before the operation starts.
    std::set<std::string> uncheckable;
    std::set<std::string> undeletable;
    std::optional<TransferErrorCategory> trashRefusal;

private:
    static bool fails(const std::set<std::string> &names, const std::string &path)
    {
        return names.contains(std::filesystem::path(path).filename().string());
    }

    std::mutex mutex_;
    int renames_ = 0;
};

} // namespace corvane::test
