/*
 * Takes a snapshot of what the focused pane shows and turns it into a file or a printout. Both
 * commands begin with focusedListing, which stops them with a notice when there are no entries,
 * and then hand the snapshot to a panel whose callback does the rest. Exporting renders and writes
 * in the background and reports failures through the messages; printing renders and lays out the
 * text within the panel's callback.
 */
#include "Corvane/Menus/ListingOutput.h"

#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Menus/PaneOutputCommands.h"
#include "Corvane/Pane/ListingTexts.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneFlatView.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Profiles/ProfileDocument.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Threads/Background.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QPrinter>
#include <QTextDocument>

namespace corvane::ListingOutput {

namespace {

// What the focused pane shows and its title, taken when a row is chosen.
struct Listing {
    // Copies rather than references into the pane, so a pane that changes folder while a panel is
    // open doesn't alter the output.
    std::vector<RemoteEntry> entries;
    std::string title;

    std::string render(ListingExport::Format format) const
    {
        return ListingExport::render(entries, title, format, listingExportDateStyle());
    }
};

// A notice of the listing's output, translated.
QString notice(const char *source)
{
    return QCoreApplication::translate("ListingOutput", source);
}

// None, and the notice says why, when the pane shows nothing; `nothingTo` is the notice.
std::optional<Listing> focusedListing(const PaneOutputModels &models, const QString &nothingTo)
{
    // The pane is read once, here; later steps use only the copy.
    const PaneModel &pane = models.sides.focusedPane();
    std::vector<RemoteEntry> entries = pane.entries().visibleEntries().entries;
    if (entries.empty()) {
        models.messages.setMessage(AppMessage::notice, nothingTo);
        return std::nullopt;
    }
    return Listing{std::move(entries), pane.flat().title().value_or(pane.location())};
}

} // namespace

QString proposedName(std::string_view title, ListingExport::Format format)
{
    // Trailing slashes go first, so "/home/docs/" proposes "docs". One character is always kept,
    // which leaves "/" to yield an empty name below.
    while (title.size() > 1 && title.back() == '/')
        title.remove_suffix(1);
    // Without a slash the search gives npos, and adding one wraps to 0, so the whole title is the
    // name.
    std::string_view name = title.substr(title.find_last_of('/') + 1);
    if (name.empty())
        name = "Listing";
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QLatin1Char('.') +
           QString::fromUtf8(ListingExport::fileExtension(format).data(),
                             static_cast<qsizetype>(ListingExport::fileExtension(format).size()));
}

void exportListing(const PaneOutputModels &models, ListingExport::Format format)
{
    std::optional<Listing> listing =
        focusedListing(models, notice("This pane shows nothing, so there is no listing to export."));
    if (!listing)
        return;
    const QString name = proposedName(listing->title, format);
    // The proposed name is made before this call because the listing is moved into the callback
    // here.
    models.panels.chooseSaveLocation(name, [&owner = models.owner, &messages = models.messages,
                                            listing = std::move(*listing), format](const QString &path) {
        runInBackground(
            &owner,
            [listing, format, path](std::stop_token) {
                // Rendering happens here too, off the GUI thread, on the job's own copy of the
                // listing.
                return ProfileDocument(QByteArray::fromStdString(listing.render(format))).write(path);
            },
            [&messages](const Outcome<std::optional<QString>> &outcome) {
                // Failure arrives in two ways: the job itself did not succeed, or write returned a
                // reason. A success without a reason shows nothing.
                if (!outcome.succeeded())
                    messages.setMessage(AppMessage::operationFailure,
                                        QString::fromStdString(outcome.error().message()));
                else if (outcome.value())
                    messages.setMessage(AppMessage::operationFailure, outcome.value());
            });
    });
}

void printListing(const PaneOutputModels &models)
{
    std::optional<Listing> listing =
        focusedListing(models, notice("This pane shows nothing, so there is no listing to print."));
    if (!listing)
        return;
    models.panels.choosePrinter([listing = std::move(*listing)](QPrinter &printer) {
        print(QString::fromStdString(listing.render(ListingExport::Format::text)), printer);
    });
}

void print(const QString &text, QPrinter &printer)
{
    // Starting from the printer's own margins keeps left and right as they are; both calls use
    // points, so 36 is half an inch.
    QMarginsF margins = printer.pageLayout().margins(QPageLayout::Point);
    margins.setTop(36);
    margins.setBottom(36);
    printer.setPageMargins(margins, QPageLayout::Point);

    QTextDocument document;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.print(&printer);
}

} // namespace corvane::ListingOutput
