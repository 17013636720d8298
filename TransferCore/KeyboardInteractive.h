#pragma once

#include <string>
#include <utility>
#include <vector>

namespace corvane {

// Whether the answer to a keyboard-interactive prompt may be shown while typed.
enum class Echo : bool { hidden = false, shown = true };

// One question of a keyboard-interactive round.
struct KeyboardInteractivePrompt {
    std::string text;
    bool echo = false; // the answer may be shown while typed

    KeyboardInteractivePrompt() = default;
    KeyboardInteractivePrompt(std::string text, Echo echo) : text(std::move(text)), echo(echo == Echo::shown)
    {}

    friend bool operator==(const KeyboardInteractivePrompt &, const KeyboardInteractivePrompt &) = default;
};

// One keyboard-interactive round as the server sends it.
struct KeyboardInteractiveChallenge {
    std::string name;
    std::string instruction;
    std::vector<KeyboardInteractivePrompt> prompts;

    friend bool operator==(const KeyboardInteractiveChallenge &,
                           const KeyboardInteractiveChallenge &) = default;
};

} // namespace corvane
