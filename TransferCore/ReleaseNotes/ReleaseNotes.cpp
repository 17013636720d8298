/*
 * Decodes the release notes and picks which of them to show. Data flows from decode through the
 * from_json overloads, which the JSON library calls for nested values, into plain structs; a
 * DecodingError leaves the caller without a partial document. Every choice of releases rests on
 * compareVersions: releasesToShow turns the last seen version into a range, and releasesBetween
 * filters, sorts and trims copies, so the decoded document stays unchanged.
 */
#include "TransferCore/ReleaseNotes/ReleaseNotes.h"

#include "TransferCore/DecodingError.h"
#include "TransferCore/JsonFields.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace corvane {

namespace {

// A piece of a version text as a number: an optional sign and at least one decimal digit, within the signed
// 64-bit range; anything else is 0.
std::int64_t pieceNumber(std::string_view piece)
{
    // The sign is stripped only for this check, so a lone "-" leaves no digits and gives 0, as
    // does "+-5".
    std::string_view digits = piece;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // from_chars takes a leading "-" but not a "+".
    const std::string_view number = piece.front() == '+' ? digits : piece;
    std::int64_t value = 0;
    // After the digit check only the range can fail: 9223372036854775808 is one too large and
    // gives 0.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size())
        return 0;
    return value;
}

std::vector<std::int64_t> versionNumbers(std::string_view text)
{
    std::vector<std::int64_t> numbers;
    while (!text.empty()) {
        const std::size_t dot = text.find('.');
        // Without a dot, find returns npos and substr takes the whole rest, which is the last
        // piece.
        const std::string_view piece = text.substr(0, dot);
        // Dropped pieces take no position, so "1..2" gives {1, 2} just as "1.2" does, whereas
        // "1.x.2" gives {1, 0, 2}.
        if (!piece.empty())
            numbers.push_back(pieceNumber(piece));
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return numbers;
}

} // namespace

void from_json(const Json &json, ReleaseNotes::Text &text)
{
    const Json &object = requireObject(json, "a release-notes text");
    text.en = readRequired<std::string>(object, "en");
    text.pl = readOptional<std::string>(object, "pl");
}

void from_json(const Json &json, ReleaseNotes::Item &item)
{
    const Json &object = requireObject(json, "a release note");
    item.audience = readRequired<ReleaseNotes::Audience>(object, "audience");
    item.title = readRequired<ReleaseNotes::Text>(object, "title");
    item.detail = readOptional<ReleaseNotes::Text>(object, "detail");
}

void from_json(const Json &json, ReleaseNotes::Release &release)
{
    const Json &object = requireObject(json, "a release");
    release.version = readRequired<std::string>(object, "version");
    release.date = readRequired<std::string>(object, "date");
    release.items = readRequired<std::vector<ReleaseNotes::Item>>(object, "items");
}

const std::string &ReleaseNotes::Text::localized(std::string_view language) const
{
    // The test is on presence, not content, so an empty Polish text still wins over the English
    // one.
    return language == "pl" && pl ? *pl : en;
}

std::vector<ReleaseNotes::Item> ReleaseNotes::Release::userItems() const
{
    std::vector<Item> result;
    std::ranges::copy_if(items, std::back_inserter(result),
                         [](const Item &item) { return item.audience == Audience::users; });
    return result;
}

ReleaseNotes ReleaseNotes::decode(std::string_view bytes)
{
    Json document;
    // Only the syntax error is translated here; requireObject and the field readers run outside
    // the try and report by themselves.
    try {
        document = Json::parse(bytes);
    } catch (const Json::parse_error &error) {
        throw DecodingError(std::string("the release notes are not JSON: ") + error.what());
    }
    const Json &object = requireObject(document, "the release notes");
    return ReleaseNotes{readRequired<std::vector<Release>>(object, "releases")};
}

int ReleaseNotes::compareVersions(std::string_view a, std::string_view b)
{
    const std::vector<std::int64_t> left = versionNumbers(a);
    const std::vector<std::int64_t> right = versionNumbers(b);
    // Runs to the longer list, so "1.2" against "1.2.1" meets 0 against 1 in the third position
    // and gives -1.
    for (std::size_t index = 0; index < std::max(left.size(), right.size()); ++index) {
        const std::int64_t l = index < left.size() ? left[index] : 0;
        const std::int64_t r = index < right.size() ? right[index] : 0;
        // Compared rather than subtracted, because the difference of two 64-bit numbers may
        // overflow.
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::vector<ReleaseNotes::Release> ReleaseNotes::releasesBetween(const std::optional<std::string> &lower,
                                                                 std::string_view upper) const
{
    std::vector<Release> chosen;
    for (const Release &release : releases) {
        // The lower end is excluded and the upper included: from "1.2" to "1.4", releases 1.3, 1.4
        // and 1.4.0 are taken and 1.2 is not.
        const bool inRange = lower ? compareVersions(*lower, release.version) < 0 &&
                                         compareVersions(release.version, upper) <= 0
                                   : compareVersions(release.version, upper) == 0;
        if (inRange)
            chosen.push_back(release);
    }
    // The comparison must be strict for a valid sort; being stable, it leaves 1.4 and 1.4.0 in
    // file order.
    std::ranges::stable_sort(
        chosen, [](const Release &a, const Release &b) { return compareVersions(a.version, b.version) > 0; });
    std::vector<Release> result;
    for (Release &release : chosen) {
        // Narrows the copy's items first, since a release with internal notes alone becomes empty
        // only through this step.
        release.items = release.userItems();
        if (!release.items.empty())
            result.push_back(std::move(release));
    }
    return result;
}

std::vector<ReleaseNotes::Release> ReleaseNotes::releasesToShow(const std::optional<std::string> &lastSeen,
                                                                bool hasRunBefore,
                                                                std::string_view current) const
{
    // A downgrade or a restart of the same version shows nothing, even if hasRunBefore is true: a
    // known lastSeen decides alone.
    if (lastSeen)
        return compareVersions(*lastSeen, current) < 0 ? releasesBetween(lastSeen, current)
                                                       : std::vector<Release>{};
    return hasRunBefore ? releasesBetween(std::nullopt, current) : std::vector<Release>{};
}

} // namespace corvane
