#pragma once

// The focused pane's listing written out: exported to a text or CSV file, or printed. Both take what the pane
// shows, in its order (its hidden-file, filter and only-marked rules applied), under the title of the flat
// listing or else the pane's folder, with dates in the export style (listingExportDateStyle). An empty
// listing is neither exported nor printed, and nothing says so.
//
// Export asks where to save through the models' panels, proposing the title's last path
// component with the format's extension; the text is made and written on the background helper and replaces
// the old file only once it is whole (QSaveFile). A failed write shows its reason as the failure alert.
// Printing asks for a printer through the print panel and prints the text form in the monospaced font of 10
// points with top and bottom margins of 36 points.
//
// GUI thread only.

#include "TransferCore/Listing/ListingExport.h"

#include <QString>

#include <string_view>

class QPrinter;

namespace corvane {

struct PaneOutputModels;

namespace ListingOutput {

// The file name proposed for an export titled `title`: its last path component and the format's extension,
// or "Listing" and the extension when the title ends in no name (empty, or the root "/").
QString proposedName(std::string_view title, ListingExport::Format format);

void exportListing(const PaneOutputModels &models, ListingExport::Format format);
void printListing(const PaneOutputModels &models);

// Lays `text` out as plain text, monospaced 10 pt, on pages with top and bottom margins of 36 pt (the others
// as the printer has them), and prints it on `printer`.
void print(const QString &text, QPrinter &printer);

} // namespace ListingOutput

} // namespace corvane
