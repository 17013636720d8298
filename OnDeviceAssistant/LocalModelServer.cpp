/*
 * Finds a usable model on the local model server and turns each request to it into one chat call.
 * findLocalModel reads the list of models, picks a name, then reads the server's version to choose
 * the answer format; the resulting LocalModel is what a LocalModelServer is built from and uses
 * for its requests. Both paths go through exchangeWithModelServer but treat its failures
 * differently: a look-up turns them into "none", while respond turns them into GenerationError.
 * The model and limits do not change after construction, so the atomic withdrawn_ is the one
 * member that changes between threads.
 */
#include "OnDeviceAssistant/LocalModelServer.h"

#include "OnDeviceAssistant/ModelServerExchange.h"
#include "TransferCore/TransferError.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace corvane {

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// The reply's body as JSON, or none when it is not.
std::optional<Json> parsedBody(const std::string &body)
{
    // With exceptions off, malformed text gives a discarded value instead of a throw, so that
    // state has to be tested before the value is used.
    Json parsed = Json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// The text under `key` of a JSON object, or none.
std::optional<std::string> textField(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::vector<std::string> listedModels(const Json &tags)
{
    std::vector<std::string> names;
    // The order of these tests matters: operator[] on a const JSON object requires the key to
    // exist, so contains() has to come first.
    if (!tags.is_object() || !tags.contains("models") || !tags["models"].is_array())
        return names;
    for (const Json &entry : tags["models"]) {
        std::optional<std::string> name = textField(entry, "name");
        // "model" is read only when "name" is missing or not a string. An entry whose "name" is an
        // empty string is skipped, without a second try.
        if (!name)
            name = textField(entry, "model");
        if (name && !name->empty())
            names.push_back(std::move(*name));
    }
    return names;
}

// Whether a version text ("0.4.7", "0.12.3-rc1") is below 0.5, the first that takes a schema in "format".
bool predatesSchemas(const std::string &version)
{
    // The parts are compared as numbers, not as text: "0.4.7" gives 0 and 4 and is below 0.5,
    // while "0.12.3-rc1" gives 0 and 12 and is not, though "0.12" sorts before "0.5" as text.
    // Whatever follows the minor number is ignored.
    int major = 0;
    int minor = 0;
    const char *end = version.data() + version.size();
    auto [afterMajor, majorError] = std::from_chars(version.data(), end, major);
    // A version that cannot be read counts as new enough, so the server is then sent the full
    // schema.
    if (majorError != std::errc() || afterMajor == end || *afterMajor != '.')
        return false;
    const auto [afterMinor, minorError] = std::from_chars(afterMajor + 1, end, minor);
    if (minorError != std::errc())
        return false;
    return major == 0 && minor < 5;
}

// The GET of `path`, or none when there is no reply of status 200 with a JSON body.
std::optional<Json> lookUp(const ModelServerAddress &address, std::string_view path,
                           std::chrono::milliseconds limit, std::stop_token stop)
{
    // Only ModelServerError becomes "none" here. A cancellation passes through, so a stopped
    // look-up is not mistaken for a server without models.
    try {
        const ModelServerReply reply =
            exchangeWithModelServer(address, path, std::nullopt, limit, std::move(stop));
        if (reply.status != 200)
            return std::nullopt;
        return parsedBody(reply.body);
    } catch (const ModelServerError &) {
        return std::nullopt;
    }
}

AnswerFormat formatOf(const ModelServerAddress &address, std::chrono::milliseconds limit,
                      std::stop_token stop)
{
    // A failed look-up or a missing version leads to AnswerFormat::schema, the same choice as for
    // an unreadable version; jsonOnly needs a version known to be old.
    const std::optional<Json> version = lookUp(address, "/api/version", limit, std::move(stop));
    const std::optional<std::string> text = version ? textField(*version, "version") : std::nullopt;
    return text && predatesSchemas(*text) ? AnswerFormat::jsonOnly : AnswerFormat::schema;
}

std::string described(const ModelServerReply &reply)
{
    // The server's own "error" text is preferred; the status sentence covers a body that is not
    // JSON or has no such text.
    const std::optional<Json> body = parsedBody(reply.body);
    if (const std::optional<std::string> error = body ? textField(*body, "error") : std::nullopt;
        error && !error->empty())
        return *error;
    return "The model server on this computer answered with status " + std::to_string(reply.status) + ".";
}

GenerationError generationError(const ModelServerError &error)
{
    using Kind = GenerationError::Kind;
    // Without a default label, the compiler can warn when a new kind is added and has not been
    // placed here.
    switch (error.kind()) {
    case ModelServerError::Kind::notLocal:
    case ModelServerError::Kind::unreachable:
        return {Kind::assetsUnavailable, error.what()};
    case ModelServerError::Kind::timedOut:
    case ModelServerError::Kind::tooLarge:
    case ModelServerError::Kind::other:
        break;
    }
    return {Kind::other, error.what()};
}

} // namespace

std::optional<LocalModel> findLocalModel(const ModelServerAddress &address, const std::string &wanted,
                                         const LocalModelLimits &limits, std::stop_token stop)
{
    const std::optional<Json> tags = lookUp(address, "/api/tags", limits.lookUp, stop);
    // A stop may arrive just after the exchange has ended, when nothing has thrown. Checking
    // before the result is judged keeps a cancelled search from being reported as "no model".
    if (stop.stop_requested())
        throw TransferError::cancelled();
    if (!tags)
        return std::nullopt;
    const std::vector<std::string> names = listedModels(*tags);
    // The wanted name has to equal a listed one exactly, letter case and any suffix included.
    if (names.empty() || (!wanted.empty() && std::ranges::find(names, wanted) == names.end()))
        return std::nullopt;
    // The version is asked for only once a model has been chosen, so a server without a suitable
    // model costs one request.
    LocalModel model{address, wanted.empty() ? names.front() : wanted,
                     formatOf(address, limits.lookUp, stop)};
    if (stop.stop_requested())
        throw TransferError::cancelled();
    return model;
}

LocalModelServer::LocalModelServer(LocalModel model, LocalModelLimits limits)
    : model_(std::move(model)), limits_(limits)
{}

bool LocalModelServer::isAvailable() const
{
    // Only this answer changes on withdrawal. respond() does not look at the flag, so a request
    // already under way runs to its end.
    return !withdrawn_;
}

nlohmann::json LocalModelServer::respond(const std::string &instructions, const std::string &prompt,
                                         const nlohmann::ordered_json &schema, std::stop_token stop) const
{
    // The ordered JSON type keeps fields in the order they were added, so the schema reaches the
    // model in the order its author wrote it.
    OrderedJson request = OrderedJson::object();
    request["model"] = model_.name;
    request["messages"] = OrderedJson::array({
        {{"role", "system"},
         {"content",
          instructions + "\n\nAnswer with one JSON object that follows this JSON Schema:\n" + schema.dump()}},
        {{"role", "user"}, {"content", prompt}},
    });
    request["stream"] = false;
    // The schema is also part of the system message, so a server limited to "json" still shows the
    // model which fields to fill.
    if (model_.format == AnswerFormat::schema)
        request["format"] = schema;
    else
        request["format"] = "json";
    request["options"] = {{"top_k", 1}}; // greedy sampling

    ModelServerReply reply;
    try {
        reply = exchangeWithModelServer(model_.address, "/api/chat", request.dump(), limits_.answer,
                                        std::move(stop));
    } catch (const ModelServerError &error) {
        throw generationError(error);
    }
    if (reply.status == 404) // the model is gone
        throw GenerationError(GenerationError::Kind::assetsUnavailable, described(reply));
    if (reply.status != 200)
        throw GenerationError(GenerationError::Kind::other, described(reply));
    const std::optional<Json> body = parsedBody(reply.body);
    // contains() is false for JSON that is not an object, which keeps the operator[] after it from
    // being applied to an array or a number.
    const std::optional<std::string> content =
        body && body->contains("message") ? textField((*body)["message"], "content") : std::nullopt;
    if (!content)
        throw GenerationError(GenerationError::Kind::other,
                              "The model server on this computer sent no answer.");
    // The answer is JSON inside JSON: "content" is a string that has to be parsed a second time.
    // Only the syntax is checked here; valid JSON of another shape is returned for the caller to
    // decode.
    std::optional<Json> answer = parsedBody(*content);
    if (!answer)
        throw GenerationError(GenerationError::Kind::decodingFailure,
                              "The model's answer is not in the asked form.");
    return std::move(*answer);
}

} // namespace corvane
