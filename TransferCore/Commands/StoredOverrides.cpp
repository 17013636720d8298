#include "TransferCore/Commands/StoredOverrides.h"

#include "TransferCore/DecodingError.h"
#include "TransferCore/JsonFields.h"

namespace corvane::StoredOverrides {

std::optional<std::string> encode(const BindingSet::Overrides &overrides)
{
    // The map is ordered by command, so members come in catalogue order.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto &[command, binding] : overrides) {
        auto &member = object[std::string(toString(command))];
        if (binding)
            member = nlohmann::ordered_json(nlohmann::json(*binding));
        else
            member = nullptr;
    }
    try {
        return escapeSlashes(object.dump());
    } catch (const nlohmann::json::type_error &) {
        return std::nullopt; // a text that is not valid UTF-8
    }
}

BindingSet::Overrides decode(std::string_view text)
{
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        throw DecodingError("the stored key bindings are not JSON");
    requireObject(json, "the stored key bindings");
    BindingSet::Overrides overrides;
    // Every member is decoded before any name is looked up: one bad binding anywhere spoils the whole.
    std::vector<std::pair<std::string, std::optional<KeyBinding>>> members;
    for (auto it = json.begin(); it != json.end(); ++it) {
        std::optional<KeyBinding> binding;
        if (!it.value().is_null())
            binding = it.value().get<KeyBinding>();
        members.emplace_back(it.key(), std::move(binding));
    }
    for (auto &[name, binding] : members) {
        if (const auto command = parseEnum<AppCommand>(name))
            overrides[*command] = std::move(binding);
    }
    return overrides;
}

} // namespace corvane::StoredOverrides
