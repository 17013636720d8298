#pragma once

// Counts in words: the singular or the plural form of a text by the English plural rules of ICU, so that
// one item is "1 item" and never "1 items".

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// `one` when `count` takes the singular form, else `other`.
std::string_view pluralForm(std::int64_t count, std::string_view one, std::string_view other);

// The count and the form of the noun that goes with it: "1 item", "0 items", "2 names".
std::string countText(std::int64_t count, std::string_view one, std::string_view other);

} // namespace corvane
