/*
 * Filters the parts of a proposed new name against the user's own words, writes the parts that
 * remain as a pattern of bracket tokens, and turns a whole draft into bounded rename options.
 * keepingRequested and patternText work on Parts alone; makeOptions reads only the draft's own
 * fields, so the text from patternText counts there once it is stored in `pattern`. Values that
 * fail a check fall back to the current pattern text or to defaults instead of raising an error.
 */
#include "TransferCore/Assistant/RenameDraft.h"

#include "TransferCore/Assistant/TextChecks.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <array>

namespace corvane {
namespace {

using Position = RenameDraft::Parts::Position;

// Words of the request, in English and Polish, matched as parts of the lower-cased request.
constexpr std::array<std::string_view, 8> startWords{"front",  "beginning", "at the start", "before",
                                                     "prefix", "począt",    "przed",        "z przodu"};
// Shortened entries are stems that match several endings: "cyfr" finds both "cyfra" and "cyfry".
constexpr std::array<std::string_view, 8> counterWords{"number", "numer", "counter",  "licznik",
                                                       "digit",  "cyfr",  "sequence", "kolejn"};
constexpr std::array<std::string_view, 5> dateWords{"date", "dat", "day", "dzie", "dzień"};

// Matches anywhere, inside longer words too; both the text and the list must already be in lower
// case.
template <std::size_t N>
bool containsAny(std::string_view lower, const std::array<std::string_view, N> &words)
{
    return std::ranges::any_of(words, [&](std::string_view word) { return lower.find(word) != lower.npos; });
}

bool containsDigit(std::string_view text)
{
    static const TextPattern digit("[0-9]");
    return !digit.findAll(text).empty();
}

// `text` from its first to its last letter, mark or digit; empty when it has none.
std::string_view alphanumericCore(std::string_view text)
{
    // (?s) lets the dot cross line breaks, the greedy middle reaches to the last letter or digit,
    // and the optional group lets a single character match alone: "_v2_" gives "v2".
    static const TextPattern core(R"((?s)[\p{L}\p{M}\p{N}](?:.*[\p{L}\p{M}\p{N}])?)");
    const std::vector<TextRange> found = core.findAll(text);
    if (found.empty())
        return {};
    // A view into `text`, valid only as long as the text behind it.
    return text.substr(found.front().begin, found.front().end - found.front().begin);
}

// Only the space separates words, and a run of spaces counts once; a tab or line feed stays inside
// its word.
std::size_t wordCount(std::string_view text)
{
    std::size_t words = 0;
    bool inWord = false;
    for (const char character : text) {
        const bool space = character == ' ';
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

// An absent value counts as 1, which lies within each range makeOptions passes.
std::int64_t clamped(std::optional<std::int64_t> value, std::int64_t lowest, std::int64_t highest)
{
    return std::clamp(value.value_or(1), lowest, highest);
}

} // namespace

RenameDraft::Parts RenameDraft::Parts::keepingRequested(std::string_view request) const
{
    const std::string lower = lowercased(request);
    Parts kept = *this;
    for (std::string *text : {&kept.textBefore, &kept.textAfter, &kept.newExtension})
        if (!textIsRequested(*text, lower))
            text->clear();
    const bool atStart = containsAny(lower, startWords);
    // The proposed position only tells that a counter is wanted; the request's words choose the
    // side. With a start word it goes in front, unless the date was proposed at the start, which
    // sends the counter to the end.
    if (counter != Position::none) {
        if (containsAny(lower, counterWords) || containsDigit(request))
            kept.counter = atStart && date != Position::start ? Position::start : Position::end;
        else
            kept.counter = Position::none;
    }
    if (date != Position::none)
        kept.date =
            containsAny(lower, dateWords) ? (atStart ? Position::start : Position::end) : Position::none;
    return kept;
}

// Comparing only the core lets "_holiday" match a request that says "holiday". A text of
// punctuation alone, such as " - ", has an empty core and is refused; without that test it would
// match every request.
bool RenameDraft::Parts::textIsRequested(std::string_view text, std::string_view lowercasedRequest)
{
    const std::string core = lowercased(alphanumericCore(text));
    return !core.empty() && characterCount(core) <= 40 && wordCount(core) <= 4 &&
           lowercasedRequest.find(core) != std::string_view::npos;
}

// The counter is placed before the date, so with both at the start the date comes first:
// "[Y]-[M]-[D] [C] [N]". An end counter gets no space of its own; a separator there has to come
// from textAfter, as in "[N]_[C]".
std::string RenameDraft::Parts::patternText() const
{
    std::string pattern = cleanedLiteral(textBefore);
    if (keepsOldName)
        pattern += "[N]";
    pattern += cleanedLiteral(textAfter);
    if (counter == Position::end)
        pattern += "[C]";
    else if (counter == Position::start)
        pattern = pattern.empty() ? "[C]" : "[C] " + pattern;
    if (date == Position::end)
        pattern += pattern.empty() ? "[Y]-[M]-[D]" : " [Y]-[M]-[D]";
    else if (date == Position::start)
        pattern = pattern.empty() ? "[Y]-[M]-[D]" : "[Y]-[M]-[D] " + pattern;
    // Trimming comes before the empty test, so a name made only of spaces also falls back to
    // "[N]".
    pattern = std::string(trimmed(pattern, Trim::horizontalWhiteSpace));
    if (pattern.empty())
        pattern = "[N]";

    // Dots and spaces are stripped at the ends only: ".tar.gz" becomes "tar.gz", while ". ."
    // leaves nothing and keeps the old extension through "[E]".
    std::string extensionText = cleanedLiteral(newExtension);
    const std::size_t first = extensionText.find_first_not_of(". ");
    extensionText = first == std::string::npos
                        ? std::string()
                        : extensionText.substr(first, extensionText.find_last_not_of(". ") - first + 1);
    return pattern + "." + (extensionText.empty() ? std::string("[E]") : extensionText);
}

// Without its brackets a token loses its meaning: "a[C]/b" becomes "aCb".
std::string RenameDraft::Parts::cleanedLiteral(std::string_view text)
{
    return removingScalars(text, [](char32_t scalar) {
        return scalar == U'[' || scalar == U']' || scalar == U'/' || scalar == U':' ||
               isControlCharacter(scalar);
    });
}

// Starts from default options and takes only the pattern text and the case sensitivity from
// `current`; its counter, find text and casing do not carry over.
RenamePlan::Options RenameDraft::makeOptions(const RenamePlan::Options &current) const
{
    RenamePlan::Options options;
    options.pattern.text = current.pattern.text;
    if (pattern) {
        if (std::optional<std::string> text = checkedField(*pattern, 200);
            text && text->find('/') == std::string::npos)
            options.pattern.text = std::move(*text);
    }
    options.pattern.counterStart = 1;
    options.pattern.counterStep = 1;
    options.pattern.counterWidth = 1;
    // Looks at the pattern finally chosen, which may be the current one. Without "[C]" the
    // proposed counter numbers are ignored and stay 1; with it they are clamped, so a width of 25
    // becomes 10.
    if (options.pattern.text.find("[C]") != std::string::npos) {
        options.pattern.counterStart = clamped(counterStart, 0, 1'000'000);
        options.pattern.counterStep = clamped(counterStep, 1, 1'000);
        options.pattern.counterWidth = clamped(counterWidth, 1, 10);
    }

    options.replacement.isCaseSensitive = current.replacement.isCaseSensitive;
    std::optional<std::string> findText;
    if (find)
        findText = checkedField(*find, 200);
    // Not passed through checkedField, which would trim it and refuse an empty text: spaces at its
    // ends count, and an empty replacement deletes what was found.
    const std::string replacementText = replaceWith.value_or("");
    // The test for findText comes first because the next one dereferences it; the pattern is
    // compiled only when the text is a regular expression.
    const bool usable = findText && (!isRegularExpression || TextPattern(*findText).isValid()) &&
                        !hasControlCharacter(replacementText) &&
                        replacementText.find('/') == std::string::npos;
    if (usable) {
        options.replacement.find = *findText;
        options.replacement.replaceWith = replacementText;
        options.replacement.isRegularExpression = isRegularExpression;
    }
    options.casing = casing.value_or(RenamePlan::Casing::unchanged);
    return options;
}

} // namespace corvane
