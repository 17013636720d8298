#pragma once

#include "TransferCore/Assistant/ImageTextReader.h"
#include "TransferCore/Assistant/TextAssistant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace corvane {

class LanguageModel;

namespace OnDeviceAssistant {

// Where the assistant's language model is looked for: a model server on this computer (LocalModelServer.h).
struct LocalModelSettings {
    bool enabled = true; // off: no model is looked for, and there is no assistant
    std::string address; // "http://HOST[:PORT]"; only this computer's addresses are accepted
    std::string model;   // the model's name as the server lists it; empty for the first it lists
};

// One look for the model that `settings` name, keeping what it finds for makeAssistant: a model, or none
// (the setting is off, the address is not on this computer or not one at all, no server answers, it lists
// no model or not the named one). The model kept before is withdrawn when another or none replaces it, so
// that assistants made over it answer `unavailable` from then on. Of looks that overlap, the one made last
// decides, whichever ends last: make the look where it is asked for, and run it anywhere.
class LocalModelLook {
public:
    // Quick; any thread.
    explicit LocalModelLook(LocalModelSettings settings);

    // Blocks for a few seconds at most; run it off the GUI thread. A stop ends it without changing what is
    // kept. Any thread.
    void run(std::stop_token stop) const;

private:
    LocalModelSettings settings_;
    std::uint64_t ticket_;
};

// A look made and run at once.
void lookForLocalModel(const LocalModelSettings &settings, std::stop_token stop);

// The assistant, over the model the last look found, or none when it found none (or none has ended yet):
// every assistant feature is then absent, not disabled. Quick; any thread. The first call after a hook was
// set runs it, so that a model started after the program is found for later asks.
std::unique_ptr<TextAssistant> makeAssistant();

// What the next makeAssistant call runs, once (on its thread, before it answers); it must not block.
void setFirstAskHook(std::function<void()> hook);

// The model the last look found; null when none. For tests and the settings' description.
std::shared_ptr<const LanguageModel> currentLanguageModel();

// A new reader of the text in pictures. Text recognition runs on every machine, so there always is one.
std::unique_ptr<ImageTextReader> makeImageTextReader();

} // namespace OnDeviceAssistant
} // namespace corvane
