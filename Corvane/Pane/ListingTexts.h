#pragma once

// The texts of a pane's listing: the size, date and attributes cells, the spoken labels of rows, and the
// footer's totals. A missing value is always "—", never an empty text. Pure functions, except DateText, which
// holds one formatter; each on one thread at a time.

#include "Corvane/Pane/VisibleEntries.h"
#include "TransferCore/Listing/ListingExport.h"
#include "TransferCore/Listing/ListingTotals.h"
#include "TransferCore/RemoteEntry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

inline constexpr std::string_view missingText = "—";

// A folder's measured size. Complete when the measurement ran to its end without unreadable entries and
// without files of unknown size; an incomplete one shows as a lower bound.
struct MeasuredSize {
    std::int64_t bytes = 0;
    bool complete = true;
};

// The measured size of `entry` when it is a folder with a measurement in `sizes` (complete or not).
std::optional<MeasuredSize> measuredSize(const RemoteEntry &entry, const DirectorySizes &sizes);

// "rwxr-xr-x" from the nine permission bits alone; "—" without a mode.
std::string permissionsText(std::optional<std::uint16_t> mode);

// A file's size, a measured folder's size ("≥ " before an incomplete one), else "—".
std::string sizeText(const RemoteEntry &entry, std::optional<MeasuredSize> measured);

// Which fields a DateText writes; the locale decides their order, separators and clock (an abbreviated AM/PM
// marker where it uses one).
enum class DateFields {
    listing,  // year, abbreviated month, day, hour and minute: a pane's Date Modified column
    exported, // year, two-digit month, day, hour and minute: a listing saved to a file or printed
};

// Dates in the locale's own order and clock, in a time zone.
class DateText {
public:
    // The user's locale and time zone.
    explicit DateText(DateFields fields = DateFields::listing);
    // A named ICU locale ("en_US", "de_DE") and Olson time zone ("Europe/Berlin").
    DateText(const std::string &locale, const std::string &timeZone, DateFields fields = DateFields::listing);
    ~DateText();
    DateText(const DateText &) = delete;
    DateText &operator=(const DateText &) = delete;

    std::string operator()(std::optional<Date> date) const;

private:
    struct Formatter;
    std::unique_ptr<Formatter> formatter_;
};

// The modification dates of a listing exported to a file or printed: DateFields::exported in the user's
// locale and time zone. The function holds its formatter; call it on one thread at a time.
ListingExport::DateText listingExportDateStyle();

// "file", "folder", "symbolic link to a folder" (or "to a file", where the lister looked; else "symbolic
// link") or "unsupported item".
std::string kindWord(const RemoteEntry &entry);

// The size part, ", " and the date part of a row's spoken label.
std::string spokenSizeAndDate(const RemoteEntry &entry, std::optional<MeasuredSize> measured,
                              const std::string &date);

// The name, the styling rule's label when there is one, the kind word, the spoken size and date.
std::string spokenLabel(const RemoteEntry &entry, const std::string *ruleLabel,
                        std::optional<MeasuredSize> measured, const std::string &date);

// "12 items, 3.4 MB" for the shown entries, "2 selected, 10 KB" for the marked ones.
std::string totalsText(const ListingTotals &totals, bool selected);

// The number of listed entries that are not shown, as the footer says it.
std::string notShownText(std::int64_t count);

} // namespace corvane
