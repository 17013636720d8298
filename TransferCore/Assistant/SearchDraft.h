#pragma once

// A find-files request as the assistant read it, and how it becomes a search query: masks cleaned, sizes
// turned into bounded byte counts, days read strictly in the user's calendar. Pure; any thread (each call
// works on its own copy of the calendar it is given).

#include "TransferCore/EnumText.h"
#include "TransferCore/FileTools/SearchQuery.h"
#include "TransferCore/StoredDate.h"

#include <unicode/calendar.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct SearchDraft {
    // The unit of both sizes; decimal, not binary, multiples.
    enum class SizeUnit { bytes, kilobytes, megabytes, gigabytes };

    std::optional<std::string> nameMask = std::nullopt;
    std::optional<std::string> excludeMask = std::nullopt;
    std::optional<double> minimumSize = std::nullopt;
    std::optional<double> maximumSize = std::nullopt;
    SizeUnit sizeUnit = SizeUnit::bytes;
    std::optional<std::int64_t> modifiedWithinDays = std::nullopt;
    std::optional<std::string> modifiedAfter = std::nullopt;  // year-month-day
    std::optional<std::string> modifiedBefore = std::nullopt; // year-month-day
    std::optional<std::string> containing = std::nullopt;

    friend bool operator==(const SearchDraft &, const SearchDraft &) = default;

    // The draft without `containing` when the request does not hold that text (letter case aside): a model
    // may invent text to look for.
    SearchDraft droppingUnrequestedText(std::string_view request) const;

    // The query for the find-files sheet. Of `base` only the content options are kept. `now` anchors
    // "within N days"; `calendar` (its time zone above all) decides where days begin and end.
    SearchQuery makeQuery(const SearchQuery &base, Date now, const icu::Calendar &calendar) const;

    // The midnight that starts the day written as year-month-day ("2026-03-29") in `calendar`, or none when
    // the text is not such a day (a 30th of February, a year outside 1970...2200, anything longer than 10
    // characters).
    static std::optional<Date> parsedDate(const std::optional<std::string> &text,
                                          const icu::Calendar &calendar);
};

// The number of bytes in one `unit`.
std::int64_t bytesPerUnit(SearchDraft::SizeUnit unit);

// A Gregorian calendar in the user's time zone, for makeQuery and parsedDate.
std::unique_ptr<icu::Calendar> makeUserCalendar();

template <> struct EnumNames<SearchDraft::SizeUnit> {
    static constexpr std::string_view typeName = "SearchDraft.SizeUnit";
    static constexpr std::array<std::string_view, 4> names{"bytes", "kilobytes", "megabytes", "gigabytes"};
};

} // namespace corvane
