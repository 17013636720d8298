#pragma once

// The texts that a pane's file operations build for the user: looked up in the application's translations
// (context "PaneModel", the English text as key) and filled in. Safe from any thread.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::PaneTexts {

// `key` translated, with %1, %2, ... replaced by `values` in one pass: a value that itself holds "%2" (a file
// name may) is put in as it stands. A marker without a value stays as it is.
std::string translated(const char *key, std::initializer_list<std::string_view> values = {});

// A count of failures and their lines: `one` or `other` by the count (with %1 for the count and %2 for the
// lines) filled with the number of lines and the lines joined with "; ".
std::string summary(const char *one, const char *other, const std::vector<std::string> &lines);

// "<name>: <failure text>".
std::string failureLine(std::string_view name, std::string_view failure);

} // namespace corvane::PaneTexts
