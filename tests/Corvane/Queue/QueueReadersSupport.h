#pragma once

// What the queue model's readers of every row answer, waited for with the event loop running (empty when no
// answer came within the patience).

#include "Corvane/Queue/QueueModel.h"
#include "Corvane/Queue/QueueReaders.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

inline std::vector<QueueRow> arrivingRows(const QueueModel &queue, const std::string &folder,
                                          const std::optional<std::string> &destinationKey)
{
    std::optional<std::vector<QueueRow>> answer;
    QObject receiver;
    readArrivingRows(queue, folder, destinationKey, &receiver,
                     [&](std::vector<QueueRow> rows) { answer = std::move(rows); });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 60'000))
        return {};
    return std::move(*answer);
}

// Whether the model applied, within the patience, every event its queues had handed over by the time the
// commands given before the call had run: a check that those commands changed nothing comes after this.
inline bool eventsApplied(QueueModel &queue)
{
    const auto applied = std::make_shared<bool>(false);
    queue.transferQueues().afterEventsApplied([applied] { *applied = true; });
    return QTest::qWaitFor([&] { return *applied; }, 60'000);
}

// Whether, within the patience, no item of any of the model's queues runs any more: every run stopped has
// ended, and writes nothing more.
inline bool runsEnded(const QueueModel &queue)
{
    return QTest::qWaitFor(
        [&] {
            return std::ranges::all_of(queue.transferQueues().queues(),
                                       [](const TransferQueue *each) { return each->runningCount() == 0; });
        },
        60'000);
}

// An unreadable queue answers one line, "(unreadable)".
inline std::vector<std::string> busyLocalPaths(const QueueModel &queue)
{
    std::optional<std::vector<std::string>> answer;
    QObject receiver;
    readBusyLocalPaths(queue, &receiver, [&](Outcome<std::vector<std::string>> paths) {
        answer = paths.succeeded() ? std::move(paths.value()) : std::vector<std::string>{"(unreadable)"};
    });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 60'000))
        return {};
    return std::move(*answer);
}

} // namespace corvane::test
