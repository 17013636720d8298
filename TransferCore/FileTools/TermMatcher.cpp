#include "TransferCore/FileTools/TermMatcher.h"

#include "TransferCore/UnicodeText.h"

#include <unicode/ucol.h>
#include <unicode/uregex.h>
#include <unicode/usearch.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>

namespace corvane {
namespace {

struct CollatorCloser {
    void operator()(UCollator *collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// The user's collation at the strength asked. ICU collators must not be shared between threads, so each
// thread keeps its own pair.
UCollator *threadCollator(TermMatcher::Case letterCase)
{
    const auto make = [](UCollationStrength strength) {
        UErrorCode status = U_ZERO_ERROR;
        Collator made(ucol_open(collationLocaleId().c_str(), &status));
        if (U_FAILURE(status))
            return Collator();
        ucol_setStrength(made.get(), strength);
        ucol_setAttribute(made.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        return made;
    };
    thread_local const Collator ignoringCase = make(UCOL_SECONDARY);
    thread_local const Collator keepingCase = make(UCOL_TERTIARY);
    return (letterCase == TermMatcher::Case::ignored ? ignoringCase : keepingCase).get();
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

std::unique_ptr<TermMatcher> TermMatcher::make(std::string_view term, Kind kind, Case letterCase)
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
    UCollator *collator = threadCollator(letterCase);
    if (collator == nullptr || matcher->term_.empty() || !collatesToSomething(collator, matcher->term_))
        return matcher;
    // The search needs some text to start with; every test replaces it.
    static const UChar placeholder[] = {u' '};
    matcher->search_.reset(
        usearch_openFromCollator(pattern, length, placeholder, 1, collator, nullptr, &status));
    if (U_FAILURE(status))
        matcher->search_.reset();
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
    if (text.empty())
        return Outcome::notFound;
    usearch_setText(search_.get(), units, length, &status);
    const int32_t start = usearch_first(search_.get(), &status);
    return U_SUCCESS(status) && start != USEARCH_DONE ? Outcome::found : Outcome::notFound;
}

} // namespace corvane
