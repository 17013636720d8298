/*
 * Turns the outcome of a restore into one line of text for the user. Each job is filed under one
 * kind of waiting when it is added; text then takes the jobs' present states, counts those that
 * still wait under their kind and appends the fixed findings. settled answers from the same states
 * whether the job part can ever return. Both treat a job missing from the states as still waiting.
 */
#include "Corvane/Queue/RestoreNotice.h"

#include "Corvane/Shared/CountWords.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace corvane {

namespace {

constexpr const char *context = "QueueModel";

// Whether a job in `state` waits for the person, as the notice tells.
bool waits(TransferState state)
{
    return awaitsUser(state) || state == TransferState::failed;
}

// The count picks the singular or plural form and fills %1. The decision case leaves the switch
// for the last return, which also gives the function a result on every path.
QString jobsSentence(RestoreNotice::Waits waits, std::int64_t count)
{
    using CountWords::counted;
    switch (waits) {
    case RestoreNotice::Waits::toContinue:
        return counted(context, count, "%1 paused job waits for you to continue it",
                       "%1 paused jobs wait for you to continue them");
    case RestoreNotice::Waits::retry:
        return counted(context, count, "%1 failed job needs your attention",
                       "%1 failed jobs need your attention");
    case RestoreNotice::Waits::decision:
        break;
    }
    return counted(context, count, "%1 job waits for your decision", "%1 jobs wait for your decision");
}

} // namespace

// One failed item outweighs an open question, and both outweigh a pause: paused, needsAttention
// and failed together give retry. An empty list gives toContinue.
RestoreNotice::Waits RestoreNotice::waitsFor(const std::vector<TransferState> &itemStates)
{
    const auto any = [&](TransferState state) {
        return std::ranges::find(itemStates, state) != itemStates.end();
    };
    if (any(TransferState::failed))
        return Waits::retry;
    if (any(TransferState::needsAttention))
        return Waits::decision;
    return Waits::toContinue;
}

// A failed job is not settled, since a retry can bring it back. Without jobs the answer is true.
bool RestoreNotice::settled(const std::unordered_map<Uuid, TransferState> &states) const
{
    return std::ranges::all_of(jobs_, [&](const Job &job) {
        const auto state = states.find(job.id);
        return state != states.end() &&
               (state->second == TransferState::completed || state->second == TransferState::cancelled);
    });
}

std::optional<QString> RestoreNotice::text(const std::unordered_map<Uuid, TransferState> &states) const
{
    // Indexed by the value of Waits, so the size must follow the number of its enumerators.
    std::int64_t waiting[3] = {};
    for (const Job &job : jobs_) {
        const auto state = states.find(job.id);
        // The present state decides only whether the job counts; the kind comes from add. Of two
        // jobs added as toContinue, one now running, one is counted.
        if (state == states.end() || waits(state->second))
            ++waiting[static_cast<int>(job.waits)];
    }
    QStringList jobs;
    // Fixes the order of the clauses and skips empty kinds. Counts of 2, 1 and 0 give "2 paused
    // jobs wait for you to continue them; 1 failed job needs your attention."
    for (const Waits waits : {Waits::toContinue, Waits::retry, Waits::decision})
        if (const std::int64_t count = waiting[static_cast<int>(waits)]; count > 0)
            jobs << jobsSentence(waits, count);
    QStringList parts;
    if (!jobs.isEmpty())
        parts << jobs.join(QStringLiteral("; ")) + QLatin1Char('.');
    // From here each part is a sentence of its own, joined by spaces at the end, while the job
    // clauses above share one full stop.
    if (leftAlone > 0)
        parts << CountWords::counted(
            context, leftAlone,
            "%1 unfinished job belongs to a server that is no longer saved and was left alone.",
            "%1 unfinished jobs belong to a server that is no longer saved and were left alone.");
    if (unresolvedChanges > 0)
        parts << CountWords::counted(context, unresolvedChanges,
                                     "%1 interrupted change could not be resolved and needs a decision.",
                                     "%1 interrupted changes could not be resolved and need a decision.");
    if (unreadable)
        parts << QCoreApplication::translate(context, "The queue could not be read: %1").arg(*unreadable);
    if (notRecorded)
        parts << QCoreApplication::translate(context, "Could not record the queue: %1").arg(*notRecorded);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

} // namespace corvane
