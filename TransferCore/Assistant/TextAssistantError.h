#pragma once

// The error of the text assistant's requests. It carries no sentence for the user of its own: the views
// choose the words shown for each kind. Safe to copy between threads.

#include <exception>
#include <string>

namespace corvane {

class TextAssistantError : public std::exception {
public:
    enum class Kind {
        declined,     // the model would not answer (a guardrail, a language it does not support, a refusal)
        failed,       // any other failure of the model's generation
        unavailable,  // the language model cannot be used now
        nothingFound, // the answer held nothing usable
    };

    // `reason` is the model's own description of why it declined or failed.
    static TextAssistantError declined(std::string reason) { return {Kind::declined, std::move(reason)}; }
    static TextAssistantError failed(std::string reason) { return {Kind::failed, std::move(reason)}; }
    static TextAssistantError unavailable() { return {Kind::unavailable, {}}; }
    static TextAssistantError nothingFound() { return {Kind::nothingFound, {}}; }

    Kind kind() const { return kind_; }
    // The model's description for declined and failed; empty for the other kinds.
    const std::string &reason() const { return reason_; }

    // The kind's name and, for declined and failed, the reason: for logs of the program's own faults, never
    // shown to the user.
    const char *what() const noexcept override { return what_.c_str(); }

    // Equal in kind and, for declined and failed, in reason.
    friend bool operator==(const TextAssistantError &lhs, const TextAssistantError &rhs)
    {
        return lhs.kind_ == rhs.kind_ && lhs.reason_ == rhs.reason_;
    }

private:
    TextAssistantError(Kind kind, std::string reason);

    Kind kind_;
    std::string reason_;
    std::string what_;
};

} // namespace corvane
