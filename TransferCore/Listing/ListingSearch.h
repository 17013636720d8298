#pragma once

// Type-ahead matching over the names a pane shows. A text matches a name when it occurs in it under the
// user's locale with case and diacritics ignored (ICU collation at primary strength, through ICU's string
// search): "e" finds "Éclair", "ss" finds "Straße". Stateless; any thread (each thread keeps its own
// collator).

#include "TransferCore/EnumText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

namespace ListingSearch {

enum class Scope {
    prefix,   // the match starts at the name's first character
    anywhere, // the match may lie anywhere in the name
};

// Whether `text` occurs in `name`; false for an empty text.
bool matches(std::string_view name, std::string_view text, Scope scope);

// The first matching name visited from `current` (exact text) one step at a time in `direction` (forward
// when not negative), wrapping at either end, `current` itself visited last. Without a current name among
// `names`, forward visits from the first name and backward from the last. None for an empty text or list.
std::optional<std::string> nextMatch(std::string_view text, std::span<const std::string> names,
                                     const std::optional<std::string> &current, std::int64_t direction,
                                     Scope scope);

// `current` while it still matches (the cursor stays put), else the next match forward.
std::optional<std::string> firstMatch(std::string_view text, std::span<const std::string> names,
                                      const std::optional<std::string> &current, Scope scope);

} // namespace ListingSearch

template <> struct EnumNames<ListingSearch::Scope> {
    static constexpr std::string_view typeName = "ListingSearch.Scope";
    static constexpr std::array<std::string_view, 2> names{"prefix", "anywhere"};
};

} // namespace corvane
