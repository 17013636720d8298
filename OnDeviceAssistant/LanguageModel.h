#pragma once

// The narrow seam under the text assistant: a language model that answers one prompt with one structured
// answer. On Linux the model is a model server running on this computer (LocalModelServer.h); tests also
// drive the seam with a scripted fake. The model runs on the machine: nothing may leave it.

#include <nlohmann/json_fwd.hpp>

#include <exception>
#include <stop_token>
#include <string>

namespace corvane {

// A failure of the model's generation, by kind, with the model's own description.
class GenerationError : public std::exception {
public:
    enum class Kind {
        assetsUnavailable,           // the model's files are not (or no longer) there
        guardrailViolation,          // the model's safety rules stopped the answer
        unsupportedLanguageOrLocale, // the model does not handle the text's language
        refusal,                     // the model declined to answer
        decodingFailure,             // the answer does not fit its schema
        other,                       // anything else: a text beyond the context window, ...
    };

    GenerationError(Kind kind, std::string description) : kind_(kind), description_(std::move(description)) {}

    Kind kind() const { return kind_; }
    const std::string &description() const { return description_; }
    const char *what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string description_;
};

class LanguageModel {
public:
    virtual ~LanguageModel() = default;

    // Whether the model can be used now. Quick; any thread.
    virtual bool isAvailable() const = 0;

    // One answer to `prompt` under `instructions`, shaped by `schema` (a JSON Schema the model is shown and
    // must fill), as JSON. A fresh session each call: nothing carries over from one call to the next. Blocks
    // until the whole answer is there; safe to call from several threads at once. Throws GenerationError when
    // the generation fails, and TransferError::cancelled() when `stop` is triggered.
    virtual nlohmann::json respond(const std::string &instructions, const std::string &prompt,
                                   const nlohmann::ordered_json &schema, std::stop_token stop) const = 0;
};

} // namespace corvane
