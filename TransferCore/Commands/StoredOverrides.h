#pragma once

// The stored form of the user's key-binding overrides: the UTF-8 text of one compact JSON object with one
// member per override, named by the command's raw name, whose value is null (the command is left unbound)
// or a binding object ({"key":"f5","modifiers":[]}). The writer puts no whitespace between tokens, writes
// members in catalogue order and every "/" as "\/"; the reader takes members and modifiers in any order,
// any whitespace and either form of the slash.

#include "TransferCore/Commands/BindingSet.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane::StoredOverrides {

// The stored text, e.g. {"copy":{"key":"f5","modifiers":[]},"view":null}; "{}" for no overrides. None
// when a key name is not valid UTF-8 and so cannot be written as JSON.
std::optional<std::string> encode(const BindingSet::Overrides &overrides);

// The overrides a stored text holds. Members named by no command are dropped; anything else that is not
// as above (not JSON, not an object, a binding lacking "key" or "modifiers", an unknown modifier name)
// throws DecodingError, and none of the text is used.
BindingSet::Overrides decode(std::string_view text);

} // namespace corvane::StoredOverrides
