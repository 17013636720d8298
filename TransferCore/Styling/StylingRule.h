#pragma once

#include "TransferCore/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <string>
#include <string_view>

namespace corvane {

// One styling rule: files whose names match `mask` are marked in the listings with a symbol drawn in a
// named colour and described by a short word. Any thread.
struct StylingRule {
    Uuid id;                // the editor finds, updates and removes rules by it
    std::string mask;       // wildcard patterns as selection masks read them; empty never matches
    std::string colorName;  // one of colorNames; other text is kept as it is and draws in the text colour
    std::string symbolName; // a system symbol name, e.g. "doc.text"; never validated
    std::string label;      // what the rule says about a matching file, e.g. "archive"

    // The colour names in the order the editor's picker offers them.
    static constexpr std::array<std::string_view, 9> colorNames{"blue",   "brown", "green", "orange", "pink",
                                                                "purple", "red",   "teal",  "yellow"};

    friend bool operator==(const StylingRule &, const StylingRule &) = default;
};

// Strict: all five keys present as texts, "id" an identifier in either letter case; otherwise
// DecodingError. Unknown keys are ignored. Written with the identifier in upper case.
void to_json(nlohmann::json &json, const StylingRule &rule);
void from_json(const nlohmann::json &json, StylingRule &rule);

} // namespace corvane
