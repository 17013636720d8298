#include "TransferCore/Rename/RenamePlan.h"

#include "TransferCore/IcuText.h"
#include "TransferCore/PathSafety.h"
#include "TransferCore/UnicodeText.h"

#include <unicode/regex.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace corvane::RenamePlan {
namespace {

// The budget of one search for the user's pattern, in ICU's match steps (of the order of milliseconds).
// The plan runs the pattern over every name several times per keystroke on the GUI thread, so a pattern
// that backtracks without end must give up quickly.
constexpr std::int32_t patternTimeLimit = 20;

constexpr std::int64_t widestCounter = 20;

// `text` as an ICU replacement template that inserts it literally.
icu::UnicodeString literalReplacement(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size());
    for (const char byte : text) {
        if (byte == '$' || byte == '\\')
            quoted += '\\';
        quoted += byte;
    }
    return fromUtf8(quoted);
}

// The find-and-replace step, compiled once and run over many names. A literal find runs through the same
// engine as a literal pattern, so that ignoring case goes by Unicode case folding.
class Replacer {
public:
    explicit Replacer(const Replacement &replacement)
    {
        if (replacement.find.empty())
            return;
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        std::uint32_t flags = replacement.isRegularExpression ? 0 : UREGEX_LITERAL;
        if (!replacement.isCaseSensitive)
            flags |= UREGEX_CASE_INSENSITIVE;
        pattern_.reset(icu::RegexPattern::compile(fromUtf8(replacement.find), flags, parseError, status));
        if (U_SUCCESS(status))
            matcher_.reset(pattern_->matcher(status));
        if (U_SUCCESS(status))
            matcher_->setTimeLimit(patternTimeLimit, status);
        if (U_FAILURE(status)) {
            matcher_.reset();
            return;
        }
        template_ = replacement.isRegularExpression ? fromUtf8(replacement.replaceWith)
                                                    : literalReplacement(replacement.replaceWith);
    }

    // Whether the step has anything to do: a find text that compiled and has not failed yet.
    bool isActive() const { return matcher_ != nullptr && !failed_; }

    // Whether a search ran out of time or a template named a group the pattern lacks. The pattern then
    // counts as one that does not compile.
    bool failed() const { return failed_; }

    // `text` with every match replaced; `text` unchanged once the step has failed.
    std::string apply(const std::string &text)
    {
        if (!isActive())
            return text;
        const icu::UnicodeString input = fromUtf8(text);
        UErrorCode status = U_ZERO_ERROR;
        matcher_->reset(input);
        icu::UnicodeString output;
        bool replaced = false;
        while (matcher_->find(status) && U_SUCCESS(status)) {
            matcher_->appendReplacement(output, template_, status);
            if (U_FAILURE(status))
                break;
            replaced = true;
        }
        if (U_FAILURE(status)) {
            failed_ = true;
            return text;
        }
        if (!replaced)
            return text;
        matcher_->appendTail(output);
        return toUtf8(output);
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
    icu::UnicodeString template_;
    bool failed_ = false;
};

std::string cased(std::string text, Casing casing)
{
    switch (casing) {
    case Casing::unchanged:
        break;
    case Casing::lower:
        return lowercased(text);
    case Casing::upper:
        return uppercased(text);
    case Casing::capitalised:
        return capitalised(text);
    }
    return text;
}

struct NameParts {
    std::string_view base;
    std::string_view extension;
};

// The base name and extension: split at the last "." unless that is the first character; "notes." has the
// base "notes" and no extension.
NameParts nameParts(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to)
{
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

std::string formattedCounter(std::int64_t counter, std::int64_t width)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%0*lld", static_cast<int>(width), static_cast<long long>(counter));
    return buffer;
}

// The part of `base` a range token ("N2-5", "N3", "N3-x") names, or none when the token is not one.
std::optional<std::string> nameRange(std::string_view range, std::string_view base)
{
    const std::size_t firstStart = range.find_first_not_of('-');
    if (firstStart == std::string_view::npos)
        return std::nullopt;
    range.remove_prefix(firstStart);
    const std::size_t hyphen = range.find('-');
    const std::string_view first = range.substr(0, hyphen);
    const std::optional<std::string_view> second =
        hyphen == std::string_view::npos || hyphen + 1 == range.size()
            ? std::nullopt
            : std::optional<std::string_view>(range.substr(hyphen + 1));

    const std::optional<std::int64_t> a = parseInteger(first);
    if (!a || *a < 1)
        return std::nullopt;
    const std::vector<std::string_view> graphemes = characters(base);
    const auto length = static_cast<std::int64_t>(graphemes.size());
    const std::int64_t start = std::min(length, *a - 1);
    std::int64_t end = std::min(length, *a);
    if (second) {
        const std::optional<std::int64_t> b = parseInteger(*second);
        end = b ? std::min(length, *b) : length;
    }
    std::string part;
    for (std::int64_t i = start; i < end; ++i)
        part.append(graphemes[static_cast<std::size_t>(i)]);
    return part;
}

std::string expandedTemplate(std::string_view text, const NameParts &parts, std::int64_t counter,
                             std::int64_t width, std::optional<Date> modifiedAt)
{
    std::string result;
    result.reserve(text.size() + parts.base.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('[', at);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = text.find(']', open + 1);
        if (close == std::string_view::npos)
            break;
        result.append(text.substr(at, open - at));
        result += expandToken(text.substr(open + 1, close - open - 1), parts.base, parts.extension, counter,
                              width, modifiedAt);
        at = close + 1;
    }
    result.append(text.substr(std::min(at, text.size())));
    return result;
}

// The new name before find-and-replace.
std::string templateName(const Options &options, const Source &source, std::int64_t counter)
{
    const NameParts parts = nameParts(source.name);
    std::string text = options.pattern.text;
    if (parts.extension.empty())
        text = replacedAll(std::move(text), ".[E]", "[E]");
    const std::int64_t width = std::clamp(options.pattern.counterWidth, std::int64_t{1}, widestCounter);
    return expandedTemplate(text, parts, counter, width, source.modifiedAt);
}

std::string newName(const Options &options, const Source &source, std::int64_t counter, Replacer &replacer)
{
    return cased(replacer.apply(templateName(options, source, counter)), options.casing);
}

// What the plan compares of one entry, computed once.
struct Keys {
    std::string oldComposed;
    std::string newComposed;
    std::string oldFolded;
    std::string newFolded;
};

bool keepsName(const Entry &entry, const Keys &keys)
{
    return entry.problem || keys.newComposed == keys.oldComposed;
}

} // namespace

bool Entry::changesName() const
{
    return !canonicallyEqual(oldName, newName);
}

bool Entry::willRename() const
{
    return !problem && changesName();
}

std::string datePart(char letter, std::optional<Date> modifiedAt)
{
    if (!modifiedAt)
        return {};
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(*modifiedAt).time_since_epoch().count());
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr)
        return {};
    char buffer[32];
    switch (letter) {
    case 'Y':
        std::snprintf(buffer, sizeof buffer, "%04d", local.tm_year + 1900);
        return buffer;
    case 'M':
        std::snprintf(buffer, sizeof buffer, "%02d", local.tm_mon + 1);
        return buffer;
    case 'D':
        std::snprintf(buffer, sizeof buffer, "%02d", local.tm_mday);
        return buffer;
    default:
        return {};
    }
}

std::string expandToken(std::string_view token, std::string_view base, std::string_view extension,
                        std::int64_t counter, std::int64_t width, std::optional<Date> modifiedAt)
{
    if (token == "N")
        return std::string(base);
    if (token == "E")
        return std::string(extension);
    if (token == "C")
        return formattedCounter(counter, width);
    if (token == "Y" || token == "M" || token == "D")
        return datePart(token.front(), modifiedAt);
    if (token.size() > 1 && token.front() == 'N') {
        if (std::optional<std::string> part = nameRange(token.substr(1), base))
            return *part;
    }
    std::string literal = "[";
    literal.append(token);
    literal += ']';
    return literal;
}

std::string newName(const Options &options, const Source &source, std::int64_t counter)
{
    Replacer replacer(options.replacement);
    std::string name = newName(options, source, counter, replacer);
    if (replacer.failed())
        return cased(templateName(options, source, counter), options.casing);
    return name;
}

namespace {

// Every source's new name; a pattern that runs out of time counts as one that does not compile, for every
// name alike. Counter values wrap around in 64 bits.
std::vector<std::string> newNames(const std::vector<Source> &sources, const Options &options)
{
    const auto counterAt = [&](std::size_t index) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(options.pattern.counterStart) +
                                         static_cast<std::uint64_t>(index) *
                                             static_cast<std::uint64_t>(options.pattern.counterStep));
    };
    std::vector<std::string> names;
    names.reserve(sources.size());
    Replacer replacer(options.replacement);
    for (std::size_t i = 0; i < sources.size(); ++i)
        names.push_back(newName(options, sources[i], counterAt(i), replacer));
    if (replacer.failed()) {
        Replacer none(Replacement{});
        for (std::size_t i = 0; i < sources.size(); ++i)
            names[i] = newName(options, sources[i], counterAt(i), none);
    }
    return names;
}

std::vector<Keys> keysOf(const std::vector<Source> &sources, const std::vector<std::string> &newNames)
{
    std::vector<Keys> keys;
    keys.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        Keys entryKeys{toNFC(sources[i].name), toNFC(newNames[i]), {}, {}};
        entryKeys.oldFolded = PathSafety::foldedKey(sources[i].name);
        entryKeys.newFolded = PathSafety::foldedKey(newNames[i]);
        keys.push_back(std::move(entryKeys));
    }
    return keys;
}

// The folded names of the folder that are not sources; letter case matters here, so "Readme" stays when
// only "README" is renamed.
std::unordered_set<std::string> otherNamesOf(const std::vector<std::string> &existingNames,
                                             const std::vector<Keys> &keys)
{
    std::unordered_set<std::string> sourceNames;
    sourceNames.reserve(keys.size());
    for (const Keys &entryKeys : keys)
        sourceNames.insert(entryKeys.oldComposed);
    std::unordered_set<std::string> otherNames;
    otherNames.reserve(existingNames.size());
    for (const std::string &name : existingNames) {
        if (!sourceNames.contains(toNFC(name)))
            otherNames.insert(PathSafety::foldedKey(name));
    }
    return otherNames;
}

// The entries with the problems each new name has on its own or against the others.
std::vector<Entry> checkedEntries(const std::vector<Source> &sources, std::vector<std::string> newNames,
                                  const std::vector<Keys> &keys,
                                  const std::unordered_set<std::string> &otherNames)
{
    // Every name that stays claims its place first; the last of several under one key wins.
    std::unordered_map<std::string, std::string> claims;
    claims.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (keys[i].newComposed == keys[i].oldComposed)
            claims[keys[i].newFolded] = sources[i].name;
    }

    std::vector<Entry> entries;
    entries.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const Keys &entryKeys = keys[i];
        Entry entry{sources[i].name, std::move(newNames[i]), std::nullopt};
        const auto claim = claims.find(entryKeys.newFolded);
        if (entry.newName.empty()) {
            entry.problem = Problem::unusableName(toString(UnsafeName::empty()));
        } else if (const std::optional<UnsafeName> unsafe = PathSafety::checkName(entry.newName)) {
            entry.problem = Problem::unusableName(toString(*unsafe));
        } else if (claim != claims.end() && toNFC(claim->second) != entryKeys.oldComposed) {
            entry.problem = Problem::collidesInBatch(claim->second);
        } else if (otherNames.contains(entryKeys.newFolded)) {
            entry.problem = Problem::collidesWithExisting();
        } else if (entry.newName != entry.oldName && entryKeys.newComposed == entryKeys.oldComposed) {
            entry.problem = Problem::normalisationOnly();
        }
        if (claim == claims.end())
            claims.emplace(entryKeys.newFolded, entry.oldName);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A file that keeps its name blocks every other file that wanted that name, and a file blocked so keeps its
// own, in chains. Each pass sees the names that stayed before it began; the table of names that stay only
// grows, so each pass adds the files the one before it blocked.
void blockChains(std::vector<Entry> &entries, const std::vector<Keys> &keys)
{
    std::unordered_map<std::string_view, std::size_t> staying;
    staying.reserve(entries.size());
    const auto stay = [&](std::size_t index) {
        // Under one key the first entry in entry order is the holder.
        const auto [found, inserted] = staying.try_emplace(keys[index].oldFolded, index);
        if (!inserted && index < found->second)
            found->second = index;
    };
    std::vector<std::size_t> moving;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (keepsName(entries[i], keys[i]))
            stay(i);
        else
            moving.push_back(i);
    }
    while (!staying.empty()) {
        std::vector<std::pair<std::size_t, std::size_t>> blocked;
        std::vector<std::size_t> stillMoving;
        for (const std::size_t i : moving) {
            const auto holder = staying.find(keys[i].newFolded);
            if (holder != staying.end())
                blocked.emplace_back(i, holder->second);
            else
                stillMoving.push_back(i);
        }
        if (blocked.empty())
            break;
        for (const auto &[index, holder] : blocked) {
            entries[index].problem = Problem::collidesInBatch(entries[holder].oldName);
            stay(index);
        }
        moving = std::move(stillMoving);
    }
}

} // namespace

std::vector<Entry> plan(const std::vector<Source> &sources, const Options &options,
                        const std::vector<std::string> &existingNames)
{
    std::vector<std::string> names = newNames(sources, options);
    const std::vector<Keys> keys = keysOf(sources, names);
    std::vector<Entry> entries =
        checkedEntries(sources, std::move(names), keys, otherNamesOf(existingNames, keys));
    blockChains(entries, keys);
    return entries;
}

bool reusesOldNames(const std::vector<Entry> &entries)
{
    std::unordered_set<std::string> oldKeys;
    oldKeys.reserve(entries.size());
    std::vector<std::string> newKeys;
    newKeys.reserve(entries.size());
    for (const Entry &entry : entries) {
        if (!entry.willRename())
            continue;
        oldKeys.insert(PathSafety::foldedKey(entry.oldName));
        newKeys.push_back(PathSafety::foldedKey(entry.newName));
    }
    return std::any_of(newKeys.begin(), newKeys.end(),
                       [&](const std::string &key) { return oldKeys.contains(key); });
}

} // namespace corvane::RenamePlan
