/*
 * Turns entries, sizes, dates and totals into the strings a pane shows or speaks. The cell
 * functions fall back to one shared missing text, while the spoken ones say in words what is
 * unknown. Dates go through an ICU formatter that is built once per DateText and reused for each
 * call. The caller formats the date and looks up the measured size first, then passes both to the
 * spoken functions.
 */
#include "Corvane/Pane/ListingTexts.h"

#include "TransferCore/Listing/ByteCountText.h"
#include "TransferCore/Listing/CountText.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <chrono>

namespace corvane {

// Looks the folder up by name alone, so `sizes` must belong to the same listing as the entry.
std::optional<MeasuredSize> measuredSize(const RemoteEntry &entry, const DirectorySizes &sizes)
{
    if (entry.kind != RemoteEntry::Kind::directory)
        return std::nullopt;
    const auto found = sizes.find(entry.name);
    if (found == sizes.end())
        return std::nullopt;
    return MeasuredSize{found->second.bytes, found->second.isExact()};
}

std::string permissionsText(std::optional<std::uint16_t> mode)
{
    if (!mode)
        return std::string(missingText);
    static constexpr std::string_view letters = "rwxrwxrwx";
    std::string text(9, '-');
    // Walks from bit 8, the owner's read bit, down to bit 0. Octal 754 is 111 101 100 in binary
    // and gives "rwxr-xr--". Bits above the ninth are not looked at.
    for (int i = 0; i < 9; ++i)
        if (*mode & (1u << (8 - i)))
            text[i] = letters[i];
    return text;
}

std::string sizeText(const RemoteEntry &entry, std::optional<MeasuredSize> measured)
{
    if (entry.kind == RemoteEntry::Kind::file && entry.size)
        return byteCountText(*entry.size);
    // Only a directory uses the measurement; a link gets the missing text even if it carries a
    // size.
    if (entry.kind == RemoteEntry::Kind::directory && measured)
        return (measured->complete ? "" : "≥ ") + byteCountText(measured->bytes);
    return std::string(missingText);
}

// Defined here so that the header needs no ICU types.
struct DateText::Formatter {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

namespace {

// The pattern-generator skeleton of the fields: "j" is the locale's own hour, with its AM/PM marker.
const char16_t *skeleton(DateFields fields)
{
    switch (fields) {
    case DateFields::listing:
        return u"yMMMdjmm";
    case DateFields::exported:
        break;
    }
    // The exported case breaks out to this return, which also gives a value outside the enum a
    // usable skeleton.
    return u"yMMdjmm";
}

// Returns null when ICU reports a failure at any step; DateText keeps that null and then answers
// every date with the missing text.
std::unique_ptr<icu::SimpleDateFormat> makeFormat(const icu::Locale &locale, icu::TimeZone *zone,
                                                  DateFields fields)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    const icu::UnicodeString pattern =
        generator->getBestPattern(icu::UnicodeString(skeleton(fields)), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // The format takes ownership of `zone`. Without one it stays on ICU's default time zone.
    if (zone)
        format->adoptTimeZone(zone);
    return format;
}

} // namespace

DateText::DateText(DateFields fields) : formatter_(std::make_unique<Formatter>())
{
    formatter_->format = makeFormat(icu::Locale::getDefault(), nullptr, fields);
}

DateText::DateText(const std::string &locale, const std::string &timeZone, DateFields fields)
    : formatter_(std::make_unique<Formatter>())
{
    formatter_->format =
        makeFormat(icu::Locale(locale.c_str()),
                   icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)), fields);
}

// Defaulted here, where Formatter is complete; the unique_ptr could not delete it from the header.
DateText::~DateText() = default;

std::string DateText::operator()(std::optional<Date> date) const
{
    if (!date || !formatter_->format)
        return std::string(missingText);
    // ICU's UDate is a count of milliseconds since the Unix epoch, held as a double; anything
    // finer is cut off.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    icu::UnicodeString text;
    formatter_->format->format(static_cast<UDate>(milliseconds), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

ListingExport::DateText listingExportDateStyle()
{
    // DateText cannot be copied, so the lambda holds it through a shared pointer, and copies of
    // the function share one formatter.
    return
        [text = std::make_shared<const DateText>(DateFields::exported)](Date date) { return (*text)(date); };
}

std::string kindWord(const RemoteEntry &entry)
{
    switch (entry.kind) {
    case RemoteEntry::Kind::file:
        return "file";
    case RemoteEntry::Kind::directory:
        return "folder";
    case RemoteEntry::Kind::symlink:
        if (entry.linkTarget == RemoteEntry::Kind::directory)
            return "symbolic link to a folder";
        if (entry.linkTarget == RemoteEntry::Kind::file)
            return "symbolic link to a file";
        return "symbolic link";
    case RemoteEntry::Kind::other:
        break;
    }
    return "unsupported item";
}

std::string spokenSizeAndDate(const RemoteEntry &entry, std::optional<MeasuredSize> measured,
                              const std::string &date)
{
    std::string size = "size unknown";
    if (entry.kind == RemoteEntry::Kind::file && entry.size)
        size = byteCountText(*entry.size);
    else if (entry.kind == RemoteEntry::Kind::directory && measured)
        size = measured->complete ? byteCountText(measured->bytes)
                                  : "at least " + byteCountText(measured->bytes) + ", not fully measured";
    // `date` is used only when the entry has a modification date, so the caller may pass the
    // missing text otherwise without it being spoken.
    return size + ", " + (entry.modifiedAt ? date : std::string("date unknown"));
}

// A null `ruleLabel` leaves its part out. A file "a.txt" with neither size nor date gives "a.txt,
// file, size unknown, date unknown".
std::string spokenLabel(const RemoteEntry &entry, const std::string *ruleLabel,
                        std::optional<MeasuredSize> measured, const std::string &date)
{
    std::string label = entry.name + ", ";
    if (ruleLabel)
        label += *ruleLabel + ", ";
    return label + kindWord(entry) + ", " + spokenSizeAndDate(entry, measured, date);
}

// Three folders and no files give the count alone. One empty file gives the count and zero bytes,
// as its size is known. An empty listing also states zero bytes, because the test for missing
// files requires a count above zero.
std::string totalsText(const ListingTotals &totals, bool selected)
{
    const std::string count =
        selected ? std::to_string(totals.count) + " selected" : countText(totals.count, "item", "items");
    // Without a file among them (folders, links) no size is known: none is claimed, not even zero.
    if (totals.bytes < 1 && (totals.unknownSizes > 0 || (totals.files == 0 && totals.count > 0)))
        return count;
    const std::string bytes = byteCountText(totals.bytes);
    // Reached with unknown sizes only when some bytes are known, so the sum is given as a lower
    // bound.
    if (totals.unknownSizes > 0)
        return count + ", at least " + bytes + " — " + std::to_string(totals.unknownSizes) + " unknown";
    return count + ", " + bytes;
}

std::string notShownText(std::int64_t count)
{
    return std::to_string(count) + " not shown";
}

} // namespace corvane
