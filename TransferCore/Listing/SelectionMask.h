#pragma once

// Wildcard masks, one rule wherever the system picks names by a typed mask (marking in a pane, styling rules,
// search and synchronisation filters, masks the assistant proposes).
//
// A mask is cut into patterns at every space, tab and ";" (empty pieces dropped; commas and line breaks are
// ordinary characters). A name matches when any pattern matches the whole name: "*" is any run of
// characters, "?" exactly one, every other character itself (a backslash too: nothing escapes). A pattern
// without "*" or "?" matches names that contain it; "*.*" matches every name, also one without a dot.
// Letters compare without regard to case (Unicode full case folding of the composed text); accents count.
// A character is one code point of that folded text.
//
// The matching is an iterative glob that remembers only the last "*" to fall back to, so its time is at most
// the product of the lengths, whatever the pattern. Pure; any thread.

#include "TransferCore/Listing/NameSet.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::SelectionMask {

// The patterns of a mask, in order.
std::vector<std::string> patterns(std::string_view mask);

// Whether `name` matches `mask`; a mask without patterns matches nothing.
bool matches(std::string_view name, std::string_view mask);

// One mask cut and folded once, for testing many names: `matcher.matches(name)` is `matches(name, mask)`.
// Keeps a buffer between names, so one matcher serves one thread.
class Matcher {
public:
    explicit Matcher(std::string_view mask);
    bool matches(std::string_view name);

private:
    bool matchesEverything_ = false;
    std::vector<std::u32string> globs_;
    std::u32string foldedName_; // reused from name to name
};

// The names of the list that match `mask`, each once.
NameSet matchingNames(std::string_view mask, std::span<const std::string> names);

} // namespace corvane::SelectionMask
