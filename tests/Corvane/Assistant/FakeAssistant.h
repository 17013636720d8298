/*
 * Stands in for the assistant and hands back what the test's own functions give. Every request
 * runs through answer(), which counts it, waits at the gate, checks for a stop and only then calls
 * the matching function. The gate's flag is guarded by the mutex, while the counters are atomics
 * that a test can read as requests run on other threads. The functions themselves are not guarded,
 * so set them before the request that will use them starts.
 */
#pragma once

// A text assistant for the assistant views' tests: each request waits at a gate the test may hold, records
// whether its stop was requested, then answers from the test's script (or throws what the script throws).

#include "TransferCore/Assistant/TextAssistant.h"
#include "TransferCore/TransferError.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <type_traits>

namespace corvane::test {

class FakeAssistant : public TextAssistant {
public:
    std::function<ConnectionDraft(std::string_view)> connection = [](std::string_view) {
        return ConnectionDraft{};
    };
    std::function<std::vector<ConnectionDraft>(std::string_view)> servers = [](std::string_view) {
        return std::vector<ConnectionDraft>{};
    };
    std::function<MaskDraft(std::string_view)> masks = [](std::string_view) { return MaskDraft{}; };
    std::function<RenameDraft(std::string_view)> renames = [](std::string_view) { return RenameDraft{}; };
    std::function<SearchDraft(std::string_view)> searches = [](std::string_view) { return SearchDraft{}; };
    std::function<std::string(const FailureReport &)> explanation = [](const FailureReport &) {
        return std::string("An explanation.");
    };

    // Requests wait until release() (or their stop) while the gate is held.
    void hold()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void release()
    {
        {
            // The flag changes under the mutex, so a request that has just seen the gate closed
            // cannot miss the wake-up; notifying after the block lets woken requests take the
            // mutex at once.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

    int calls() const { return calls_; }
    int returned() const { return returned_; }
    bool sawStop() const { return sawStop_; }

    ConnectionDraft draftConnection(std::string_view text, std::stop_token stop) const override
    {
        return answer(stop, [&] { return connection(text); });
    }
    SearchDraft draftSearch(std::string_view request, Date, std::stop_token stop) const override
    {
        return answer(stop, [&] { return searches(request); });
    }
    RenameDraft draftRename(std::string_view request, std::stop_token stop) const override
    {
        return answer(stop, [&] { return renames(request); });
    }
    MaskDraft draftMasks(std::string_view request, std::stop_token stop) const override
    {
        return answer(stop, [&] { return masks(request); });
    }
    std::vector<ConnectionDraft> findServers(std::string_view text, std::stop_token stop) const override
    {
        return answer(stop, [&] { return servers(text); });
    }
    std::string explainFailure(const FailureReport &report, std::stop_token stop) const override
    {
        return answer(stop, [&] { return explanation(report); });
    }

private:
    template <typename Script>
    std::invoke_result_t<Script &> answer(std::stop_token stop, Script script) const
    {
        // Counted before the gate, so calls() at 1 with returned() at 0 means that one request is
        // inside, perhaps still waiting.
        ++calls_;
        // The destructor counts every way out: an answer, a cancellation or an exception from the
        // script.
        struct Returned {
            std::atomic<int> &count;
            ~Returned() { ++count; }
        } returned{returned_};
        {
            std::unique_lock lock(mutex_);
            // Ends when the gate opens or a stop is requested; waiting with a stop token is what
            // needs condition_variable_any.
            changed_.wait(lock, stop, [this] { return open_; });
        }
        // Checked even when the gate was open all along, so a request stopped beforehand never
        // reaches its script.
        if (stop.stop_requested()) {
            sawStop_ = true;
            throw TransferError::cancelled();
        }
        return script();
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    bool open_ = true;
    mutable std::atomic<int> calls_ = 0;
    mutable std::atomic<int> returned_ = 0;
    mutable std::atomic<bool> sawStop_ = false;
};

} // namespace corvane::test
