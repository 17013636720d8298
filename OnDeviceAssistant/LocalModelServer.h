#pragma once

// The language model of a model server running on this computer, over its small HTTP API: GET /api/tags
// lists the models it has, POST /api/chat answers one conversation. Each request is one chat of two
// messages (the instructions, with the answer's JSON Schema after them, as the system message; the prompt
// as the user's), not streamed, with greedy sampling, and the schema in "format" so that the server shapes
// the answer to it. A server too old for schemas (its /api/version is below 0.5) is asked for JSON only;
// the answer is read and checked against its record either way (AssistantAnswers.h).
//
// The server's failures become GenerationError: one that cannot be reached, or no longer has the model,
// `assetsUnavailable` (the caller reads "unavailable"); an answer that is not JSON `decodingFailure`; an
// answer not whole within the time limit, and any other failure the server reports, `other` with its
// description. A stop ends a request with TransferError::cancelled().

#include "OnDeviceAssistant/LanguageModel.h"
#include "OnDeviceAssistant/ModelServerAddress.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace corvane {

// How a server takes the answer's form.
enum class AnswerFormat {
    schema,   // "format" holds the JSON Schema of the answer
    jsonOnly, // "format" is "json": the server predates schemas
};

// A model found on a server: where, which, and how it takes the answer's form.
struct LocalModel {
    ModelServerAddress address;
    std::string name;
    AnswerFormat format = AnswerFormat::schema;

    friend bool operator==(const LocalModel &, const LocalModel &) = default;
};

struct LocalModelLimits {
    // For the list of models and the version: the server is on this computer and answers at once.
    std::chrono::milliseconds lookUp{5000};
    // For one whole answer: a small model on an ordinary computer writes one in well under this.
    std::chrono::milliseconds answer{std::chrono::minutes(3)};
};

// The model to use at `address`: the one named `wanted` when the server lists it, or, when `wanted` is
// empty, the first it lists. None when the address is not on this computer, the server does not answer
// with a list, lists no models, or not the wanted one. Blocks for at most twice `limits.lookUp`; throws
// only TransferError::cancelled() when `stop` is requested. Any thread.
std::optional<LocalModel> findLocalModel(const ModelServerAddress &address, const std::string &wanted,
                                         const LocalModelLimits &limits, std::stop_token stop);

class LocalModelServer final : public LanguageModel {
public:
    explicit LocalModelServer(LocalModel model, LocalModelLimits limits = {});

    const LocalModel &model() const { return model_; }

    // True until withdraw(): the model was found, and no later look has replaced it.
    bool isAvailable() const override;
    nlohmann::json respond(const std::string &instructions, const std::string &prompt,
                           const nlohmann::ordered_json &schema, std::stop_token stop) const override;

    // Marks the model as no longer to be used (the setting was turned off, or another look found another
    // model or none). Any thread.
    void withdraw() { withdrawn_ = true; }

private:
    LocalModel model_;
    LocalModelLimits limits_;
    std::atomic<bool> withdrawn_ = false;
};

} // namespace corvane
