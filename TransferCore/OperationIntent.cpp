/*
 * Compares mutations by their paths and converts them to and from JSON. The writer puts the paths
 * under a key naming the case; the reader looks for exactly one such key and then requires that
 * case's paths. A location is added as a sibling member and read back by a separate function, so
 * either half of the stored text can be read without the other.
 */
#include "TransferCore/OperationIntent.h"

#include <array>

#include "TransferCore/JsonFields.h"
#include "TransferCore/UnicodeText.h"

namespace corvane {

namespace {

// The reader finds only cases listed here. A new case needs its name in this list and its own
// branch in both conversions, because their final else takes whatever is left as FinalizeUpload.
constexpr std::array<std::string_view, 3> caseNames{"rename", "delete", "finalizeUpload"};

} // namespace

// An "é" stored as one code point equals "e" with a combining accent, though the bytes differ; a
// defaulted comparison would tell the two apart.
bool OperationIntent::Rename::operator==(const Rename &other) const
{
    return canonicallyEqual(from, other.from) && canonicallyEqual(to, other.to);
}

bool OperationIntent::Delete::operator==(const Delete &other) const
{
    return canonicallyEqual(path, other.path);
}

bool OperationIntent::FinalizeUpload::operator==(const FinalizeUpload &other) const
{
    return canonicallyEqual(partial, other.partial) && canonicallyEqual(target, other.target);
}

void to_json(nlohmann::json &json, const OperationIntent::Mutation &mutation)
{
    json = Json::object();
    std::visit(
        [&](const auto &value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, OperationIntent::Rename>)
                json["rename"] = {{"from", value.from}, {"to", value.to}};
            else if constexpr (std::is_same_v<Case, OperationIntent::Delete>)
                json["delete"] = {{"path", value.path}};
            else
                json["finalizeUpload"] = {{"partial", value.partial}, {"target", value.target}};
        },
        mutation);
}

void from_json(const nlohmann::json &json, OperationIntent::Mutation &mutation)
{
    const Json &object = requireObject(json, "OperationIntent.Mutation");
    std::optional<std::string_view> found;
    for (std::string_view name : caseNames) {
        if (!object.contains(name))
            continue;
        // A second case name, such as "delete" beside "rename", is refused rather than letting the
        // list order choose; a "location" member is never looked at here.
        if (found)
            throw DecodingError("Invalid number of keys found, expected one.");
        found = name;
    }
    if (!found)
        throw DecodingError("Invalid number of keys found, expected one.");
    const Json &fields = requireObject(object.at(std::string(*found)), *found);
    if (*found == "rename")
        mutation = OperationIntent::Rename{readRequired<std::string>(fields, "from"),
                                           readRequired<std::string>(fields, "to")};
    else if (*found == "delete")
        mutation = OperationIntent::Delete{readRequired<std::string>(fields, "path")};
    else
        mutation = OperationIntent::FinalizeUpload{readRequired<std::string>(fields, "partial"),
                                                   readRequired<std::string>(fields, "target")};
}

nlohmann::json locatedMutation(const OperationIntent::Mutation &mutation, const Location &location)
{
    Json json = mutation;
    // Has to follow the conversion above, which replaces the whole value and would drop a member
    // set earlier.
    json["location"] = location;
    return json;
}

std::optional<Location> storedLocation(const nlohmann::json &mutationText)
{
    // The case key is not checked, so the location can be read even where the mutation itself
    // would not decode; the text must still be an object.
    return readOptional<Location>(requireObject(mutationText, "OperationIntent.Mutation"), "location");
}

} // namespace corvane
