#pragma once

// A listing written out for the user: plain text (for saving and printing) or CSV (for spreadsheets). Names
// that a spreadsheet would read as a formula (beginning with "=", "+", "-", "@", a tab or a carriage return)
// get an apostrophe in front in the CSV form and in the clipboard table (SelectionText). Dates are written by
// a function the caller passes (the user's date style), byte counts by byteCountText with the caller's
// decimal mark. Pure; any thread.

#include "TransferCore/EnumText.h"
#include "TransferCore/RemoteEntry.h"

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

namespace ListingExport {

enum class Format { text, csv };

// "txt" or "csv".
std::string_view fileExtension(Format format);

using DateText = std::function<std::string(Date)>;

// The whole export of `entries` in their order. The text form opens with `title`, underlined; CSV has the
// header "name,kind,size,modified".
std::string render(std::span<const RemoteEntry> entries, std::string_view title, Format format,
                   const DateText &dateText, std::string_view decimalMark = ".");

// `name` with an apostrophe in front when a spreadsheet would read it as a formula.
std::string guarded(std::string_view name);

} // namespace ListingExport

template <> struct EnumNames<ListingExport::Format> {
    static constexpr std::string_view typeName = "ListingExport.Format";
    static constexpr std::array<std::string_view, 2> names{"text", "csv"};
};

} // namespace corvane
