#include "TransferCore/Listing/ListingSearch.h"

#include "TransferCore/IcuText.h"
#include "TransferCore/Listing/ListingCursor.h"
#include "TransferCore/UnicodeText.h"

#include <unicode/ucol.h>
#include <unicode/unistr.h>
#include <unicode/usearch.h>

#include <memory>

namespace corvane::ListingSearch {
namespace {

struct CollatorCloser {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};
struct SearchCloser {
    void operator()(UStringSearch *search) const { usearch_close(search); }
};

// The user's collation at primary strength: letters compare by their base form, ignoring case and accents.
// ICU collators must not be shared between threads, so each thread keeps its own.
UCollator *primaryCollator()
{
    thread_local const std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorCloser> made(ucol_open(collationLocaleId().c_str(), &status));
        if (U_FAILURE(status))
            return std::unique_ptr<UCollator, CollatorCloser>();
        ucol_setStrength(made.get(), UCOL_PRIMARY);
        ucol_setAttribute(made.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        return made;
    }();
    return collator.get();
}

// One text searched for in many names: the search is set up once and pointed at each name in turn.
class Matcher {
public:
    Matcher(std::string_view text, Scope scope) : pattern_(fromUtf8(text)), scope_(scope)
    {
        UCollator *collator = primaryCollator();
        if (collator == nullptr || pattern_.isEmpty())
            return;
        // A text that collates to nothing at primary strength (a lone accent, a zero-width character) would
        // match everywhere; it matches nothing instead.
        std::uint8_t key[2];
        if (ucol_getSortKey(collator, pattern_.getBuffer(), pattern_.length(), key, sizeof key) <= 1)
            return;
        // The search needs some text to start with; every name replaces it.
        static const UChar placeholder[] = {u' '};
        UErrorCode status = U_ZERO_ERROR;
        search_.reset(usearch_openFromCollator(pattern_.getBuffer(), pattern_.length(), placeholder, 1,
                                               collator, nullptr, &status));
        if (U_FAILURE(status))
            search_.reset();
    }

    bool matches(std::string_view name)
    {
        if (!search_ || name.empty())
            return false;
        name_ = fromUtf8(name);
        UErrorCode status = U_ZERO_ERROR;
        usearch_setText(search_.get(), name_.getBuffer(), name_.length(), &status);
        const int32_t start = usearch_first(search_.get(), &status);
        if (U_FAILURE(status) || start == USEARCH_DONE)
            return false;
        return scope_ == Scope::anywhere || start == 0;
    }

private:
    icu::UnicodeString pattern_;
    icu::UnicodeString name_;
    Scope scope_;
    std::unique_ptr<UStringSearch, SearchCloser> search_;
};

std::optional<std::string> nextMatchWith(Matcher &matcher, std::span<const std::string> names,
                                         const std::optional<std::string> &current, std::int64_t direction)
{
    if (names.empty())
        return std::nullopt;
    const std::size_t count = names.size();
    const bool forward = direction >= 0;
    const auto from = current ? indexOfName(names, *current) : std::nullopt;
    // Without a position, start as if from just before the first name (forward) or after the last (backward).
    const std::size_t start = from ? *from : (forward ? count - 1 : 0);
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t index = forward ? (start + step) % count : (start + count - step % count) % count;
        if (matcher.matches(names[index]))
            return names[index];
    }
    return std::nullopt;
}

} // namespace

bool matches(std::string_view name, std::string_view text, Scope scope)
{
    return Matcher(text, scope).matches(name);
}

std::optional<std::string> nextMatch(std::string_view text, std::span<const std::string> names,
                                     const std::optional<std::string> &current, std::int64_t direction,
                                     Scope scope)
{
    if (text.empty())
        return std::nullopt;
    Matcher matcher(text, scope);
    return nextMatchWith(matcher, names, current, direction);
}

std::optional<std::string> firstMatch(std::string_view text, std::span<const std::string> names,
                                      const std::optional<std::string> &current, Scope scope)
{
    if (text.empty())
        return std::nullopt;
    Matcher matcher(text, scope);
    if (current && matcher.matches(*current))
        return current;
    return nextMatchWith(matcher, names, current, +1);
}

} // namespace corvane::ListingSearch
