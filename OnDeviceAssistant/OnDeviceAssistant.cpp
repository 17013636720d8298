/*
 * Keeps one process-wide language model, found by looks at a local server, and builds assistants
 * over it. A look takes its number when it is made, searches without holding the lock, then stores
 * its result under the lock unless a later look has already decided. Assistants share ownership of
 * the model that was kept when they were made, so a replaced one lives on, withdrawn, until they
 * let go of it.
 */
#include "OnDeviceAssistant/OnDeviceAssistant.h"

#include "OnDeviceAssistant/LocalModelServer.h"
#include "OnDeviceAssistant/ModelTextAssistant.h"
#include "OnDeviceAssistant/TesseractTextReader.h"
#include "TransferCore/TransferError.h"

#include <cstdint>
#include <mutex>
#include <utility>

namespace corvane::OnDeviceAssistant {

namespace {

// What the looks found, and the order they were made in.
struct Found {
    std::mutex lock;
    std::uint64_t started = 0; // looks made so far
    std::uint64_t decided = 0; // the number of the look that set `model`
    std::shared_ptr<LocalModelServer> model;
    std::function<void()> firstAskHook;
    bool asked = false;
};

Found &found()
{
    static Found instance;
    return instance;
}

std::optional<LocalModel> lookFor(const LocalModelSettings &settings, std::stop_token stop)
{
    if (!settings.enabled)
        return std::nullopt;
    const std::optional<ModelServerAddress> address = parseModelServerAddress(settings.address);
    if (!address)
        return std::nullopt;
    return findLocalModel(*address, settings.model, LocalModelLimits{}, std::move(stop));
}

} // namespace

LocalModelLook::LocalModelLook(LocalModelSettings settings) : settings_(std::move(settings))
{
    Found &state = found();
    const std::lock_guard guard(state.lock);
    ticket_ = ++state.started;
}

void LocalModelLook::run(std::stop_token stop) const
{
    std::optional<LocalModel> model;
    try {
        model = lookFor(settings_, stop);
    } catch (const TransferError &) { // stopped
        return;
    }
    // A search can also end without throwing although a stop came meanwhile; its result, perhaps
    // none, must not replace the kept model.
    if (stop.stop_requested())
        return;
    Found &state = found();
    std::shared_ptr<LocalModelServer> replaced;
    {
        const std::lock_guard guard(state.lock);
        // If look 2 has decided, look 1 ending later finds 1 < 2 and leaves. Equal numbers pass,
        // so one look may be run again.
        if (ticket_ < state.decided)
            return;
        // Set before the same-model return below, so that an older look cannot undo a result that
        // was merely confirmed.
        state.decided = ticket_;
        if (state.model && model && state.model->model() == *model)
            return; // the same model: assistants made over it go on working
        // The old server is carried out of the locked block, so withdrawing it never holds up
        // makeAssistant.
        replaced = std::exchange(state.model, model ? std::make_shared<LocalModelServer>(*model) : nullptr);
    }
    if (replaced)
        replaced->withdraw();
}

void lookForLocalModel(const LocalModelSettings &settings, std::stop_token stop)
{
    LocalModelLook(settings).run(std::move(stop));
}

std::unique_ptr<TextAssistant> makeAssistant()
{
    Found &state = found();
    std::function<void()> hook;
    std::shared_ptr<const LanguageModel> model;
    {
        const std::lock_guard guard(state.lock);
        if (!state.asked) {
            state.asked = true;
            hook = state.firstAskHook;
        }
        model = state.model;
    }
    // Run without the lock: the mutex is not recursive, and a hook that makes a look locks it too.
    // `model` was read before, so whatever the hook finds serves later calls only.
    if (hook)
        hook();
    if (!model)
        return nullptr;
    return std::make_unique<ModelTextAssistant>(std::move(model));
}

void setFirstAskHook(std::function<void()> hook)
{
    Found &state = found();
    const std::lock_guard guard(state.lock);
    state.firstAskHook = std::move(hook);
    state.asked = false;
}

std::shared_ptr<const LanguageModel> currentLanguageModel()
{
    Found &state = found();
    const std::lock_guard guard(state.lock);
    return state.model;
}

std::unique_ptr<ImageTextReader> makeImageTextReader()
{
    return std::make_unique<TesseractTextReader>();
}

} // namespace corvane::OnDeviceAssistant
