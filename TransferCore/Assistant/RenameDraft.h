#pragma once

// A batch-rename request as the assistant read it. The model describes the new name in parts (text before
// and after the old name, a counter, a date, a new extension); the parts keep only what the user's own words
// ask for and are then written as a pattern in the tokens of the batch rename. The draft then becomes the
// batch-rename options, every value bounded and checked. Pure; any thread.

#include "TransferCore/EnumText.h"
#include "TransferCore/Rename/RenamePlan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct RenameDraft {
    struct Parts {
        enum class Position { none, start, end };

        std::string textBefore = {}; // literal text before the old name
        bool keepsOldName = false;   // the old name (without extension) stays
        std::string textAfter = {};  // literal text after the old name
        Position counter = Position::none;
        Position date = Position::none; // the modification date
        std::string newExtension = {};  // empty keeps the old extension

        friend bool operator==(const Parts &, const Parts &) = default;

        // The parts without what `request` (the user's words) does not ask for: texts the request does not
        // hold, a counter without a counter word or a digit, a date without a date word; a counter or date
        // goes to the start only when the request says so.
        Parts keepingRequested(std::string_view request) const;

        // Whether the literal `text`, without the punctuation at its ends, is a short phrase (at most 40
        // characters and four words) that the lower-cased request holds.
        static bool textIsRequested(std::string_view text, std::string_view lowercasedRequest);

        // The pattern the parts describe, as "[N].[E]" when they keep nothing.
        std::string patternText() const;

        // `text` without "[", "]", "/", ":" and control characters, so that it is literal in a pattern and
        // possible in a name.
        static std::string cleanedLiteral(std::string_view text);
    };

    std::optional<std::string> pattern = std::nullopt; // in the tokens of RenamePlan::Pattern
    std::optional<std::int64_t> counterStart = std::nullopt;
    std::optional<std::int64_t> counterStep = std::nullopt;
    std::optional<std::int64_t> counterWidth = std::nullopt;
    std::optional<std::string> find = std::nullopt;
    std::optional<std::string> replaceWith = std::nullopt;
    bool isRegularExpression = false;
    std::optional<RenamePlan::Casing> casing = std::nullopt;

    friend bool operator==(const RenameDraft &, const RenameDraft &) = default;

    // The sheet's options filled from the draft: the current pattern text stays when the draft's cannot be
    // used, the counter is bounded, a replacement is taken only whole and valid, and whether case counts in
    // it stays the user's choice.
    RenamePlan::Options makeOptions(const RenamePlan::Options &current) const;
};

template <> struct EnumNames<RenameDraft::Parts::Position> {
    static constexpr std::string_view typeName = "RenameDraft.Parts.Position";
    static constexpr std::array<std::string_view, 3> names{"none", "start", "end"};
};

} // namespace corvane
