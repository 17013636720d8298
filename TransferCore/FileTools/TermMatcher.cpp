#include "TransferCore/FileTools/TermMatcher.h"

#include "TransferCore/UnicodeText.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uregex.h>
#include <unicode/usearch.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace corvane {
namespace {

// Plain characters: printable ASCII, tab, line feed and carriage return. A term made only of printable ASCII
// can be looked for in a run of plain characters by comparing code units, when the collation treats them
// simply (collatesAsAscii).
bool isPlain(char16_t unit)
{
    return (unit >= 0x20 && unit < 0x7F) || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

bool isPrintableAscii(char16_t unit)
{
    return unit >= 0x20 && unit < 0x7F;
}

char16_t asciiFolded(char16_t unit)
{
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

// Whether `collator` treats the plain characters simply: none ignorable, none starting a contraction, each
// one collation element with a primary weight, and no two equal but an upper- and a lower-case letter when
// case is ignored. Checked, not assumed, since locales differ. The answer is how many plain characters a
// contraction that starts with another character may take after it (the root collation has such
// contractions for U+FDD1), or none when the plain characters are not simple.
std::optional<std::size_t> collatesAsAscii(UCollator *collator, TermMatcher::Case letterCase)
{
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE ||
        U_FAILURE(status))
        return std::nullopt;
    std::u16string plain;
    for (char16_t unit = 0; unit < 0x80; ++unit)
        if (isPlain(unit))
            plain += unit;

    USet *contractions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, nullptr, false, &status);
    bool joined = U_FAILURE(status);
    std::size_t joinReach = 0;
    for (int32_t item = 0; !joined && item < uset_getItemCount(contractions); ++item) {
        UChar32 start = 0;
        UChar32 end = 0;
        std::array<UChar, 64> text{};
        UErrorCode itemStatus = U_ZERO_ERROR;
        const int32_t length = uset_getItem(contractions, item, &start, &end, text.data(),
                                            static_cast<int32_t>(text.size()), &itemStatus);
        if (U_FAILURE(itemStatus))
            joined = true;
        else if (length == 0)
            joined = start < 0x80;
        else if (isPlain(text[0]))
            joined = true;
        else if (std::any_of(text.begin(), text.begin() + length, [](UChar unit) { return isPlain(unit); }))
            joinReach = std::max(joinReach, static_cast<std::size_t>(length - 1));
    }
    uset_close(contractions);
    if (joined)
        return std::nullopt;

    for (const char16_t unit : plain) {
        UCollationElements *elements =
            ucol_openElements(collator, reinterpret_cast<const UChar *>(&unit), 1, &status);
        const int32_t first = ucol_next(elements, &status);
        const int32_t second = ucol_next(elements, &status);
        ucol_closeElements(elements);
        if (U_FAILURE(status) || first == UCOL_NULLORDER || ucol_primaryOrder(first) == 0 ||
            second != UCOL_NULLORDER)
            return std::nullopt;
    }
    for (std::size_t one = 0; one < plain.size(); ++one) {
        for (std::size_t other = one + 1; other < plain.size(); ++other) {
            const auto *a = reinterpret_cast<const UChar *>(&plain[one]);
            const auto *b = reinterpret_cast<const UChar *>(&plain[other]);
            const bool equal = ucol_strcoll(collator, a, 1, b, 1) == UCOL_EQUAL;
            const bool caseOnly = letterCase == TermMatcher::Case::ignored &&
                                  asciiFolded(plain[one]) == asciiFolded(plain[other]);
            if (equal != caseOnly)
                return std::nullopt;
        }
    }
    return joinReach;
}

struct CollatorCloser {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

struct ThreadCollation {
    Collator collator;
    std::optional<std::size_t> joinReach; // what collatesAsAscii found
};

// The user's collation at the strength asked. ICU collators must not be shared between threads, so each
// thread keeps its own pair.
const ThreadCollation &threadCollation(TermMatcher::Case letterCase)
{
    const auto make = [](TermMatcher::Case letterCase) {
        UErrorCode status = U_ZERO_ERROR;
        ThreadCollation made{Collator(ucol_open(collationLocaleId().c_str(), &status)), std::nullopt};
        if (U_FAILURE(status))
            return ThreadCollation();
        ucol_setStrength(made.collator.get(),
                         letterCase == TermMatcher::Case::ignored ? UCOL_SECONDARY : UCOL_TERTIARY);
        ucol_setAttribute(made.collator.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        if (U_SUCCESS(status))
            made.joinReach = collatesAsAscii(made.collator.get(), letterCase);
        return made;
    };
    thread_local const ThreadCollation ignoringCase = make(TermMatcher::Case::ignored);
    thread_local const ThreadCollation keepingCase = make(TermMatcher::Case::sensitive);
    return letterCase == TermMatcher::Case::ignored ? ignoringCase : keepingCase;
}

std::u16string utf16(std::string_view text)
{
    std::u16string result(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(reinterpret_cast<UChar *>(result.data()), static_cast<int32_t>(result.size()),
                         &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return result;
}

// Whether `text` has any weight under `collator`: a text of ignorable characters only would be found
// everywhere (or nowhere) by a collation search.
bool collatesToSomething(UCollator *collator, const std::u16string &text)
{
    std::uint8_t key[2];
    return ucol_getSortKey(collator, reinterpret_cast<const UChar *>(text.data()),
                           static_cast<int32_t>(text.size()), key, sizeof key) > 1;
}

UBool keepsMatching(const void *context, int32_t /*steps*/)
{
    return !static_cast<const std::stop_token *>(context)->stop_requested();
}

} // namespace

void TermMatcher::ExpressionCloser::operator()(URegularExpression *expression) const
{
    uregex_close(expression);
}

void TermMatcher::SearchCloser::operator()(UStringSearch *search) const
{
    usearch_close(search);
}

TermMatcher::~TermMatcher() = default;

std::unique_ptr<TermMatcher> TermMatcher::make(std::string_view term, Kind kind, Case letterCase,
                                               Shortcut shortcut)
{
    std::unique_ptr<TermMatcher> matcher(new TermMatcher);
    matcher->term_ = utf16(term);
    const auto *pattern = reinterpret_cast<const UChar *>(matcher->term_.data());
    const auto length = static_cast<int32_t>(matcher->term_.size());
    UErrorCode status = U_ZERO_ERROR;
    if (kind == Kind::expression) {
        UParseError where{};
        matcher->expression_.reset(uregex_open(
            pattern, length, letterCase == Case::ignored ? UREGEX_CASE_INSENSITIVE : 0, &where, &status));
        if (U_FAILURE(status))
            return nullptr;
        uregex_setTimeLimit(matcher->expression_.get(), expressionTimeLimit, &status);
        return matcher;
    }
    const ThreadCollation &collation = threadCollation(letterCase);
    UCollator *collator = collation.collator.get();
    if (collator == nullptr || matcher->term_.empty() || !collatesToSomething(collator, matcher->term_))
        return matcher;
    // The search needs some text to start with; every test replaces it.
    static const UChar placeholder[] = {u' '};
    matcher->search_.reset(
        usearch_openFromCollator(pattern, length, placeholder, 1, collator, nullptr, &status));
    if (U_FAILURE(status)) {
        matcher->search_.reset();
        return matcher;
    }
    if (shortcut == Shortcut::allowed && collation.joinReach &&
        std::all_of(matcher->term_.begin(), matcher->term_.end(), isPrintableAscii))
        matcher->joinReach_ = collation.joinReach;
    matcher->ignoresCase_ = letterCase == Case::ignored;
    return matcher;
}

TermMatcher::Outcome TermMatcher::test(std::string_view text, std::stop_token stop)
{
    return test(std::u16string_view(utf16(text)), std::move(stop));
}

TermMatcher::Outcome TermMatcher::test(std::u16string_view text, std::stop_token stop)
{
    const auto *units = reinterpret_cast<const UChar *>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    if (expression_) {
        uregex_setMatchCallback(expression_.get(), keepsMatching, &stop, &status);
        uregex_setText(expression_.get(), units, length, &status);
        const bool found = uregex_find(expression_.get(), 0, &status) != 0;
        // The expression must not keep a pointer to a text or a token that is about to go.
        UErrorCode cleared = U_ZERO_ERROR;
        uregex_setMatchCallback(expression_.get(), nullptr, nullptr, &cleared);
        uregex_setText(expression_.get(), u"", 0, &cleared);
        if (status == U_REGEX_STOPPED_BY_CALLER)
            return Outcome::stopped;
        if (status == U_REGEX_TIME_OUT)
            return Outcome::tooSlow;
        return U_SUCCESS(status) && found ? Outcome::found : Outcome::notFound;
    }
    if (!search_) {
        const bool found = !term_.empty() && text.find(term_) != std::u16string_view::npos;
        return found ? Outcome::found : Outcome::notFound;
    }
    if (joinReach_)
        return testPlainRuns(text, *joinReach_);
    return searches(text) ? Outcome::found : Outcome::notFound;
}

bool TermMatcher::searches(std::u16string_view text)
{
    if (text.empty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    usearch_setText(search_.get(), reinterpret_cast<const UChar *>(text.data()),
                    static_cast<int32_t>(text.size()), &status);
    const int32_t start = usearch_first(search_.get(), &status);
    return U_SUCCESS(status) && start != USEARCH_DONE;
}

// The collation search gives the same answer as comparing code units wherever the text is plain, so it runs
// only on the stretches around other characters. An occurrence that holds other characters holds at most as
// many plain ones as the term has characters (each plain character weighs), besides those a contraction
// takes after another character (`joinReach` at most), so it lies within that many of the other characters:
// each stretch reaches that far (and one more) to either side, and stretches that meet are one. An
// occurrence made only of plain characters, with plain characters or the text's ends around it that far, is
// one the collation search finds too.
TermMatcher::Outcome TermMatcher::testPlainRuns(std::u16string_view text, std::size_t joinReach)
{
    const std::size_t reach = term_.size() + joinReach + 1;
    const auto same = [this](char16_t lhs, char16_t rhs) {
        return ignoresCase_ ? asciiFolded(lhs) == asciiFolded(rhs) : lhs == rhs;
    };
    for (auto hit = text.begin();; ++hit) {
        hit = std::search(hit, text.end(), term_.begin(), term_.end(), same);
        if (hit == text.end())
            break;
        const auto after = hit + static_cast<std::ptrdiff_t>(term_.size());
        const auto before = hit - std::min(hit - text.begin(), static_cast<std::ptrdiff_t>(joinReach + 1));
        if (std::all_of(before, hit, isPlain) && (after == text.end() || isPlain(*after)))
            return Outcome::found;
    }
    std::size_t index = 0;
    while (index < text.size()) {
        while (index < text.size() && isPlain(text[index]))
            ++index;
        if (index == text.size())
            break;
        const std::size_t begin = index > reach ? index - reach : 0;
        std::size_t end = index;
        // Other characters no further apart than twice the reach share a stretch.
        while (end < text.size() && !isPlain(text[end])) {
            std::size_t next = end + 1;
            while (next < text.size() && next - end <= 2 * reach && isPlain(text[next]))
                ++next;
            end = next < text.size() && !isPlain(text[next]) ? next : end + 1;
        }
        const std::size_t stretchEnd = std::min(text.size(), end + reach);
        if (searches(text.substr(begin, stretchEnd - begin)))
            return Outcome::found;
        index = stretchEnd;
    }
    return Outcome::notFound;
}

} // namespace corvane
