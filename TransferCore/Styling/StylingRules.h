#pragma once

#include "TransferCore/Styling/StylingRule.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The ordered styling rules: for a file name, the first rule whose mask matches applies and later ones are
// not consulted. An immutable value; the lookup is pure and any thread may use it.
//
// The stored form is one compact JSON object {"rules": [rule, ...]}, read strictly: a document that is not
// JSON, lacks "rules", or holds one rule that cannot be read is refused as a whole.
struct StylingRules {
    std::vector<StylingRule> rules;

    // The first rule, in list order, whose mask is not empty and matches `name` (a file name, not a path)
    // as a selection mask; null when none does. The rule lives as long as this list.
    const StylingRule *firstRule(std::string_view name) const;
    // The label of firstRule, or none.
    std::optional<std::string> label(std::string_view name) const;

    // The suggested set of five rules (archives, images, videos, source code, documents). Built once per
    // run, so every use in one run has the same five identifiers.
    static const StylingRules &suggested();

    std::string encode() const;
    // Throws DecodingError when the bytes cannot be read as a whole.
    static StylingRules decode(std::string_view bytes);

    friend bool operator==(const StylingRules &, const StylingRules &) = default;
};

} // namespace corvane
