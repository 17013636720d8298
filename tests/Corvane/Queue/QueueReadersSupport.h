#pragma once

// What the queue model's readers of every row answer, waited for with the event loop running (empty when no
// answer came within the patience).

#include "Corvane/Queue/QueueModel.h"

#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

inline std::vector<QueueRow> arrivingRows(const QueueModel &queue, const std::string &folder,
                                          const std::optional<std::string> &destinationKey)
{
    std::optional<std::vector<QueueRow>> answer;
    QObject receiver;
    queue.readArrivingRows(folder, destinationKey, &receiver,
                           [&](std::vector<QueueRow> rows) { answer = std::move(rows); });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 60'000))
        return {};
    return std::move(*answer);
}

// An unreadable queue answers one line, "(unreadable)".
inline std::vector<std::string> busyLocalPaths(const QueueModel &queue)
{
    std::optional<std::vector<std::string>> answer;
    QObject receiver;
    queue.readBusyLocalPaths(&receiver, [&](Outcome<std::vector<std::string>> paths) {
        answer = paths.succeeded() ? std::move(paths.value()) : std::vector<std::string>{"(unreadable)"};
    });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 60'000))
        return {};
    return std::move(*answer);
}

} // namespace corvane::test
