/*
 * Turns the bytes of an MLSD or LIST reply into entries and a count of the lines that could not be
 * read. The reply is cut into lines, a reader makes one row of each line, and the rows are
 * gathered in the order of the reply. An MLSD line is split into facts and a name, while a LIST
 * line goes to the Unix or the DOS reader by its first character. These readers all end in the
 * same judgement of the name. While parsing, lines and words are views into the caller's bytes;
 * the finished entries own their names.
 */
#include "FTPAdapter/ListingParser.h"

#include "FTPAdapter/ListingDates.h"
#include "TransferCore/FolderListing.h"
#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace corvane {
namespace {

// ---- text helpers
// -------------------------------------------------------------------------------------------

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view dropLeadingBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The first ten Unicode scalars of valid UTF-8 `text`, or none when it holds fewer.
std::optional<std::array<std::string_view, 10>> firstTenScalars(std::string_view text)
{
    // Every byte after a scalar's first has the form 10xxxxxx, so a two-byte character takes one
    // place in the mode column, not two. This holds only for valid UTF-8, which listRow checks
    // before the line gets here.
    const auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    std::array<std::string_view, 10> scalars;
    for (auto &scalar : scalars) {
        if (text.empty())
            return std::nullopt;
        std::size_t length = 1;
        while (length < text.size() && isContinuation(text[length]))
            ++length;
        scalar = text.substr(0, length);
        text.remove_prefix(length);
    }
    return scalars;
}

std::optional<std::int64_t> parseCount(std::string_view digits)
{
    // Digits beyond the 64-bit maximum, 9223372036854775807, give none instead of a wrapped value,
    // and so does an empty text.
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator)
{
    // There is always at least one piece: "" gives one empty piece and "a;" gives "a" and "". The
    // pieces point into `text`, so its bytes must outlive them.
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

// Lines of a reply: cut at LF, one trailing CR removed, empty lines dropped.
std::vector<std::string_view> replyLines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    for (std::string_view piece : splitKeepingEmpty(bytes, '\n')) {
        if (!piece.empty() && piece.back() == '\r')
            piece.remove_suffix(1);
        if (!piece.empty())
            lines.push_back(piece);
    }
    return lines;
}

// ---- rows and names
// -----------------------------------------------------------------------------------------

struct Skip {};
// Kept apart from Skip because addRow counts it: a skipped line vanishes without trace, while this
// one raises `unreadable`, which tells the caller that the listing may lack entries.
struct Unrecognised {};
using Row = std::variant<RemoteEntry, Skip, Unrecognised>;

// The row for an entry named `name`, or the skip or count its name calls for.
Row rowForName(std::string_view name, RemoteEntry entry)
{
    switch (judgeListedName(name)) {
    case ListedName::entry:
        entry.name = std::string(name);
        return entry;
    case ListedName::skipped:
        return Skip{};
    case ListedName::notText:
    case ListedName::notOneName:
        break;
    }
    return Unrecognised{};
}

void addRow(FTPListing &listing, Row row)
{
    if (auto *entry = std::get_if<RemoteEntry>(&row))
        listing.entries.push_back(std::move(*entry));
    else if (std::holds_alternative<Unrecognised>(row))
        ++listing.unreadable;
}

// ---- MLSD
// ---------------------------------------------------------------------------------------------------

// The facts before the name, keys and values lowercased in one pass over the line's facts (no character
// lowercases to a digit, ";" or "="), a later fact replacing an earlier one with the same key.
std::map<std::string, std::string> mlsdFacts(std::string_view raw)
{
    std::map<std::string, std::string> facts;
    // The pieces below are views into this copy, so it has to live as long as the loop.
    const std::string text = lowercased(raw);
    for (std::string_view piece : splitKeepingEmpty(text, ';')) {
        if (piece.find('=') == std::string_view::npos)
            continue;
        // Leading "=" signs are not part of a key: "=size=5" is read as size 5, and "=size" is
        // left without a separator and dropped.
        while (!piece.empty() && piece.front() == '=')
            piece.remove_prefix(1);
        // Cutting at the first "=" leaves later ones in the value: "type=os.unix=slink:/x" gives
        // the key "type" and the value "os.unix=slink:/x", which mlsdKind relies on.
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = piece.substr(0, equals);
        const std::string_view value = piece.substr(equals + 1);
        if (key.empty() || value.empty())
            continue;
        facts[std::string(key)] = std::string(value);
    }
    return facts;
}

RemoteEntry::Kind mlsdKind(const std::optional<std::string> &type)
{
    // The comparisons are in lower case because mlsdFacts has lowercased the values. A missing or
    // unknown type still gives an entry, of kind other.
    if (!type)
        return RemoteEntry::Kind::other;
    if (*type == "dir")
        return RemoteEntry::Kind::directory;
    if (*type == "file")
        return RemoteEntry::Kind::file;
    if (type->starts_with("os.unix=slink"))
        return RemoteEntry::Kind::symlink;
    return RemoteEntry::Kind::other;
}

// Where the facts of an MLSD line end: the blank (space or tab) after their closing ";", the first blank
// when the facts lack that ";" or are absent; none without a blank.
std::optional<std::size_t> mlsdNameSeparator(std::string_view line)
{
    // Looking for ";" with a blank right after it steps over blanks inside a fact's value. In
    // "type=file;size=5; a; b.txt" the first such place is after the 5, so the name is "a; b.txt",
    // with its own semicolon intact.
    for (std::size_t semicolon = line.find(';'); semicolon != std::string_view::npos;
         semicolon = line.find(';', semicolon + 1)) {
        if (semicolon + 1 < line.size() && isBlank(line[semicolon + 1]))
            return semicolon + 1;
    }
    const std::size_t blank = line.find_first_of(" \t");
    return blank == std::string_view::npos ? std::nullopt : std::optional(blank);
}

Row mlsdRow(std::string_view line)
{
    const std::optional<std::size_t> separator = mlsdNameSeparator(line);
    if (!separator)
        return Unrecognised{};
    const std::size_t space = *separator;
    const auto facts = mlsdFacts(line.substr(0, space));
    const auto fact = [&](const char *key) -> std::optional<std::string> {
        const auto found = facts.find(key);
        return found == facts.end() ? std::nullopt : std::optional(found->second);
    };
    const std::optional<std::string> type = fact("type");
    // These two types stand for the listed folder itself and its parent, which are not entries in
    // it. An absent type equals neither and goes on.
    if (type == "cdir" || type == "pdir")
        return Skip{};
    // Just one blank separates facts and name, so any further blanks belong to the name: two
    // blanks before "a" give " a".
    const std::string_view name = line.substr(space + 1);

    RemoteEntry entry;
    entry.kind = mlsdKind(type);
    // The digit test is needed because parseCount alone would accept "-5". A size too large for 64
    // bits leaves the entry in place without a size.
    if (const auto size = fact("size"); size && allDigits(*size))
        entry.size = parseCount(*size);
    if (const auto modify = fact("modify"))
        entry.modifiedAt = factTime(*modify);
    if (entry.modifiedAt)
        entry.modifiedPrecision = DatePrecision::second;
    return rowForName(name, std::move(entry));
}

// ---- LIST
// ---------------------------------------------------------------------------------------------------

struct Token {
    // The end position lets a name be cut from the line itself; joining words again would lose
    // runs of blanks inside it.
    std::string_view text;
    std::size_t end; // position in the line just after the word
};

std::vector<Token> tokens(std::string_view line)
{
    std::vector<Token> result;
    std::size_t at = 0;
    while (at < line.size()) {
        if (isBlank(line[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < line.size() && !isBlank(line[at]))
            ++at;
        result.push_back({line.substr(start, at - start), at});
    }
    return result;
}

enum class AmPm { allowed, notAllowed };

// "h:mm", "hh:mm:ss" and the like, values unchecked; with AM/PM allowed the marker is required.
bool isTime(std::string_view token, AmPm amPm)
{
    // Here a time without the marker is refused, so a caller that takes both forms has to ask
    // twice, as dosRow does.
    if (amPm == AmPm::allowed) {
        if (token.size() < 2)
            return false;
        const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(token[token.size() - 2])));
        const char m = static_cast<char>(std::toupper(static_cast<unsigned char>(token.back())));
        if ((a != 'A' && a != 'P') || m != 'M')
            return false;
        token.remove_suffix(2);
    }
    const auto pieces = splitKeepingEmpty(token, ':');
    // Only the shape counts: "25:99" passes, so the line is still recognised, and the date
    // functions then give no time for it.
    return (pieces.size() == 2 || pieces.size() == 3) &&
           std::all_of(pieces.begin(), pieces.end(),
                       [](std::string_view piece) { return piece.size() <= 2 && allDigits(piece); });
}

bool isMonth(std::string_view token)
{
    return listMonthNumber(token).has_value();
}

bool isIsoDate(std::string_view token)
{
    return token.size() == 10 && token[4] == '-' && token[7] == '-' && allDigits(token.substr(0, 4)) &&
           allDigits(token.substr(5, 2)) && allDigits(token.substr(8, 2));
}

// Both are indexes into the words of the line, not positions in its text.
struct UnixColumns {
    std::size_t size;    // the size column
    std::size_t dateEnd; // the last token of the date after it
};

// The first size column that a date follows; none when no column fits.
std::optional<UnixColumns> unixColumns(const std::vector<Token> &words)
{
    const std::size_t count = words.size();
    // Word 0 holds the mode, so the search starts at 1. In "-rw-r--r-- 1 ann staff 120 Dec 15
    // 13:34 a.txt" the link count at 1 is followed by "ann" and passed over, while 120 at 4 is
    // followed by a month, giving size 4 and dateEnd 7. Taking the first fit keeps a file name
    // that looks like a size and a date from being chosen over the real columns.
    for (std::size_t k = 1; k + 2 <= count; ++k) {
        if (!allDigits(words[k].text))
            continue;
        // The order of the tests matters: k + 3 < count has to hold before the words at k + 2 and
        // k + 3 are read. The loop's own bound covers only k + 1.
        if (isMonth(words[k + 1].text) && k + 3 < count && words[k + 2].text.size() <= 2 &&
            allDigits(words[k + 2].text)) {
            const std::string_view last = words[k + 3].text;
            if (isTime(last, AmPm::notAllowed) || (last.size() == 4 && allDigits(last)))
                return UnixColumns{k, k + 3};
        }
        if (isIsoDate(words[k + 1].text) && k + 2 < count && isTime(words[k + 2].text, AmPm::notAllowed))
            return UnixColumns{k, k + 2};
    }
    return std::nullopt;
}

// Mode bits 0777 from "-rwxr-x---": any character but "-" sets its bit, except that "S" and "T" in an
// execute place mean set-ID or sticky without execute.
std::optional<std::uint16_t> unixPermissions(std::string_view line)
{
    const auto scalars = firstTenScalars(line);
    if (!scalars)
        return std::nullopt;
    std::uint16_t mode = 0;
    for (std::size_t place = 1; place < 10; ++place) {
        const std::string_view c = (*scalars)[place];
        // Places 3, 6 and 9 are the execute places of owner, group and others; place 0 is the
        // entry's type and carries no bit.
        const bool isExecutePlace = place % 3 == 0;
        const bool sets = c != "-" && !(isExecutePlace && (c == "S" || c == "T"));
        // Place 1 is the highest bit, 0400, and place 9 the lowest, 0001: "-rwxr-x---" gives 0750,
        // and "-rwSr--r--" gives 0644 because the "S" sets nothing.
        if (sets)
            mode |= static_cast<std::uint16_t>(1u << (9 - place));
    }
    return mode;
}

// The date of the columns that `unixColumns` found: a month, a day and a time or year, or an ISO date and a
// time.
std::optional<Date> unixDate(const std::vector<Token> &words, const UnixColumns &columns, Date now)
{
    const std::size_t at = columns.size + 1;
    // The month form has three words and so ends two after its first; the ISO form has two and
    // ends one after. This distance is the only record of which form unixColumns matched.
    if (columns.dateEnd == at + 2)
        return unixListDate(words[at].text, words[at + 1].text, words[at + 2].text, now);
    return isoListDate(words[at].text, words[at + 1].text);
}

Row unixRow(std::string_view line, const std::vector<Token> &words, Date now)
{
    if (words.size() < 3)
        return Unrecognised{};
    const auto columns = unixColumns(words);
    // A word must follow the date, or the line has no name to give.
    if (!columns || columns->dateEnd + 1 >= words.size())
        return Unrecognised{};
    // Blanks before the name are taken as column spacing, while those inside or after it are kept.
    std::string_view name = dropLeadingBlanks(line.substr(words[columns->dateEnd].end));

    RemoteEntry entry;
    switch (line.front()) {
    case '-':
        entry.kind = RemoteEntry::Kind::file;
        // Only a plain file gets a size; the number in that column is left unused for the other
        // kinds.
        entry.size = parseCount(words[columns->size].text);
        break;
    case 'd':
        entry.kind = RemoteEntry::Kind::directory;
        break;
    case 'l':
        entry.kind = RemoteEntry::Kind::symlink;
        // A link's line shows its target after the name: "a -> b" gives the name "a". The first
        // arrow counts, and without one the whole text is the name.
        if (const std::size_t arrow = name.find(" -> "); arrow != std::string_view::npos)
            name = name.substr(0, arrow);
        break;
    default:
        entry.kind = RemoteEntry::Kind::other;
        break;
    }
    entry.permissions = unixPermissions(line);
    entry.modifiedAt = unixDate(words, *columns, now);
    if (entry.modifiedAt)
        entry.modifiedPrecision = listTimePrecision(words[columns->dateEnd].text);
    return rowForName(name, std::move(entry));
}

bool isDosDate(std::string_view token)
{
    // Values are not checked here: "13-45-25" has the right shape, and its entry is kept without a
    // date.
    const auto pieces = splitKeepingEmpty(token, '-');
    return pieces.size() == 3 && pieces[0].size() == 2 && allDigits(pieces[0]) && pieces[1].size() == 2 &&
           allDigits(pieces[1]) && pieces[2].size() >= 2 && pieces[2].size() <= 4 && allDigits(pieces[2]);
}

Row dosRow(std::string_view line, const std::vector<Token> &words)
{
    // The word count is tested first because the tests after it, and the code below, read words 0
    // to 2; the fourth word is the start of the name.
    if (words.size() < 4 || !isDosDate(words[0].text) ||
        !(isTime(words[1].text, AmPm::allowed) || isTime(words[1].text, AmPm::notAllowed)))
        return Unrecognised{};
    RemoteEntry entry;
    if (words[2].text == "<DIR>") {
        entry.kind = RemoteEntry::Kind::directory;
    } else if (allDigits(words[2].text)) {
        entry.kind = RemoteEntry::Kind::file;
        entry.size = parseCount(words[2].text);
        // The word is all digits, so none here means a number too large for 64 bits, and the line
        // is counted as unreadable.
        if (!entry.size)
            return Unrecognised{};
    } else {
        return Unrecognised{};
    }
    entry.modifiedAt = dosListDate(words[0].text, words[1].text);
    if (entry.modifiedAt)
        entry.modifiedPrecision = listTimePrecision(words[1].text);
    return rowForName(dropLeadingBlanks(line.substr(words[2].end)), std::move(entry));
}

Row listRow(std::string_view line, Date now)
{
    // Checked before anything else, since unixPermissions splits the line into characters on the
    // strength of it.
    if (!isValidUtf8(line))
        return Unrecognised{};
    const auto words = tokens(line);
    // Leaves out a line of blanks only and the summary line, such as "total 48", that `ls -l`
    // prints above its entries.
    if (words.empty() || words.front().text == "total")
        return Skip{};
    // These are the type letters that open a Unix mode column. A DOS line opens with a digit, so
    // the two cannot be confused; whatever fits neither form is refused by dosRow and counted.
    if (std::string_view("-dlbcps").find(line.front()) != std::string_view::npos)
        return unixRow(line, words, now);
    return dosRow(line, words);
}

// `readLine` is called once for each line that is not empty, so the row readers may look at the
// first character without a test.
template <typename ReadLine> FTPListing parseLines(std::string_view bytes, ReadLine readLine)
{
    FTPListing listing;
    for (const std::string_view line : replyLines(bytes))
        addRow(listing, readLine(line));
    return listing;
}

} // namespace

FTPListing ListingParser::parseMLSD(std::string_view bytes)
{
    return parseLines(bytes, mlsdRow);
}

FTPListing ListingParser::parseLIST(std::string_view bytes)
{
    // The time is read once for the whole reply, so every line's missing year is judged against
    // the same moment, even when the parse runs across midnight.
    return parseLIST(bytes, currentDate());
}

FTPListing ListingParser::parseLIST(std::string_view bytes, Date now)
{
    return parseLines(bytes, [now](std::string_view line) { return listRow(line, now); });
}

} // namespace corvane
