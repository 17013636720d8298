#pragma once

// A shell whose output the test writes and whose input, sizes and closing it records, and the text a
// terminal view shows.

#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalView.h"
#include "TransferCore/Sessions/InteractiveShell.h"

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

class ScriptedShell final : public InteractiveShell {
public:
    // Output for the reader, in order.
    void write(const std::string &bytes)
    {
        {
            std::lock_guard guard(lock_);
            output_.emplace_back(bytes.begin(), bytes.end());
        }
        ready_.notify_all();
    }
    // Ends the output once what was written has been read.
    void end()
    {
        {
            std::lock_guard guard(lock_);
            ended_ = true;
        }
        ready_.notify_all();
    }

    std::optional<std::vector<std::uint8_t>> nextOutput(std::stop_token stop) override
    {
        std::unique_lock guard(lock_);
        if (!ready_.wait(guard, stop, [&] { return !output_.empty() || ended_; }) || output_.empty())
            return std::nullopt;
        auto chunk = std::move(output_.front());
        output_.pop_front();
        return chunk;
    }
    void send(std::vector<std::uint8_t> bytes) override
    {
        std::lock_guard guard(lock_);
        sent_.emplace_back(bytes.begin(), bytes.end());
    }
    void resize(int columns, int rows) override
    {
        std::lock_guard guard(lock_);
        sizes_.emplace_back(columns, rows);
    }
    void close() override
    {
        {
            std::lock_guard guard(lock_);
            closed_ = true;
        }
        end();
    }

    std::vector<std::string> sent() const
    {
        std::lock_guard guard(lock_);
        return sent_;
    }
    std::vector<std::pair<int, int>> sizes() const
    {
        std::lock_guard guard(lock_);
        return sizes_;
    }
    bool closed() const
    {
        std::lock_guard guard(lock_);
        return closed_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable_any ready_;
    std::deque<std::vector<std::uint8_t>> output_;
    bool ended_ = false;
    std::vector<std::string> sent_;
    std::vector<std::pair<int, int>> sizes_;
    bool closed_ = false;
};

// An opener that answers when the test says so, and the size it was asked for.
struct HeldOpener {
    std::shared_ptr<QPromise<TerminalModel::Opened>> promise;
    std::pair<int, int> askedSize{0, 0};

    TerminalModel::ShellOpener opener()
    {
        return [this](int columns, int rows) {
            askedSize = {columns, rows};
            promise = std::make_shared<QPromise<TerminalModel::Opened>>();
            promise->start();
            return promise->future();
        };
    }
    void answer(std::shared_ptr<InteractiveShell> shell, std::optional<QString> message = std::nullopt)
    {
        promise->addResult(TerminalModel::Opened{std::move(shell), std::move(message)});
        promise->finish();
    }
};

// The lines the view shows now, trailing blanks dropped, joined by line feeds.
inline QString shownText(const TerminalView &view)
{
    QStringList lines;
    for (int row = 0; row < view.rows(); ++row)
        lines.push_back(view.screen().lineText(view.topLine() + row));
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines.join(QLatin1Char('\n'));
}

// A saved server for a terminal that never connects to it.
inline ConnectionProfile terminalProfile(std::string name = "Build host")
{
    return ConnectionProfile({.id = Uuid::random(),
                              .name = std::move(name),
                              .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                              .username = "someone",
                              .remotePath = ""});
}

inline std::span<const std::uint8_t> bytesOf(const std::string &text)
{
    return std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}

} // namespace corvane::test
