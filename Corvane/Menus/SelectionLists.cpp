/*
 * Turns the marks of a pane into a stored selection or a plain list of names, and turns such a
 * list back into marks. Saving takes the names on the GUI thread, asks a panel for a path and
 * writes in the background; loading asks for a path, reads in the background and hands the text to
 * the places controller, which the clipboard's text reaches directly. Callbacks hold references to
 * the owner, messages and controller, so these must outlive a panel that is still open. Results
 * come back as a notice or a failure alert.
 */
#include "Corvane/Menus/SelectionLists.h"

#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Menus/PaneOutputCommands.h"
#include "Corvane/Pane/PaneMarks.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Profiles/ProfileDocument.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Volumes/PanePlacesController.h"
#include "TransferCore/UnicodeText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::SelectionLists {

namespace {

QString translated(const char *source)
{
    return QCoreApplication::translate("SelectionLists", source);
}

// Closes a descriptor when it goes.
struct Descriptor {
    int fd;
    // Runs on every way out of readList, the refusals included; a failed open leaves -1, which
    // must not be closed.
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QString notAListText()
{
    return translated("That file is not a list of names Corvane can read.");
}

std::optional<std::string> readList(const std::filesystem::path &path)
{
    // Non-blocking, so that opening a FIFO with no writer returns at once; the type is checked before a
    // single byte is read.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    struct stat status {};
    // The order matters: fstat needs a valid descriptor, and the type and size mean something only
    // once it has succeeded. Asking the open descriptor rather than the path makes sure that the
    // file checked is the file read.
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > sizeLimit)
        return std::nullopt;
    // The size may have grown since: read one byte past the limit at most, to tell.
    std::string text(static_cast<std::size_t>(sizeLimit + 1), '\0');
    std::size_t filled = 0;
    // A read may return fewer bytes than asked for, so this goes on until the end of the file or a
    // full buffer. A file of exactly 4,000,000 bytes leaves room for one more byte, reads 0 and is
    // kept; one grown to 5,000,000 stops at 4,000,001 and is refused below.
    while (filled < text.size()) {
        const ssize_t count = ::read(file.fd, text.data() + filled, text.size() - filled);
        // A signal interrupted the read before it delivered anything; `filled` is unchanged, so
        // the same read is simply tried again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > static_cast<std::size_t>(sizeLimit))
        return std::nullopt;
    // Cuts off the zero bytes the buffer was filled with; they are valid UTF-8 and would otherwise
    // pass the check below and end up in the text.
    text.resize(filled);
    if (!isValidUtf8(text))
        return std::nullopt;
    return text;
}

// The line feed goes before each name but the first: "a" and "b" give "a\nb", and no names give an
// empty text.
std::string listText(const std::vector<std::string> &names)
{
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0)
            text += '\n';
        text += names[index];
    }
    return text;
}

QString firstThreeNames(const std::vector<std::string> &names)
{
    QStringList shown;
    // The minimum keeps the index in range for shorter lists: five names show the first three, two
    // show both, none gives an empty string.
    for (std::size_t index = 0; index < std::min<std::size_t>(names.size(), 3); ++index)
        shown.push_back(QString::fromStdString(names[index]));
    return shown.join(QStringLiteral(", "));
}

void store(PaneModel &pane)
{
    pane.marks().setStoredSelection(pane.selection().cursor().marks);
}

// Restoring comes first and returns the names it could not find, so a full match stays silent.
// With five missing, the notice counts 5 but names only the first three.
void recall(const PaneOutputModels &models)
{
    const std::vector<std::string> missing = models.sides.focusedPane().marks().restoreStoredSelection();
    if (missing.empty())
        return;
    models.messages.setMessage(
        AppMessage::notice, CountWords::counted("SelectionLists", static_cast<std::int64_t>(missing.size()),
                                                "%1 of the stored items is no longer in this folder: %2",
                                                "%1 of the stored items are no longer in this folder: %2")
                                .arg(firstThreeNames(missing)));
}

void saveToFile(const PaneOutputModels &models)
{
    const std::vector<std::string> names = models.sides.focusedPane().selection().markedNames();
    if (names.empty())
        return;
    // The text is fixed before the panel opens, so marks changed while the user picks a path do
    // not alter what is written, and the background work never touches the pane.
    const ProfileDocument document(QByteArray::fromStdString(listText(names)));
    const auto count = static_cast<qlonglong>(names.size());
    models.panels.chooseSaveLocation(QStringLiteral("selection.txt"), [&owner = models.owner,
                                                                       &messages = models.messages, document,
                                                                       count](const QString &path) {
        runInBackground(
            &owner, [document, path](std::stop_token) { return document.write(path); },
            [&messages, count](const Outcome<std::optional<QString>> &outcome) {
                // Joins two kinds of failure: background work that did not complete, and a write
                // that returned an error text. No value here means the file was written.
                const std::optional<QString> failure =
                    outcome.succeeded() ? outcome.value() : QString::fromStdString(outcome.error().message());
                if (failure)
                    messages.setMessage(AppMessage::operationFailure, failure);
                else
                    messages.setMessage(
                        AppMessage::notice,
                        CountWords::counted("SelectionLists", count, "%1 name saved.", "%1 names saved."));
            });
    });
}

void loadFromFile(const PaneOutputModels &models)
{
    models.panels.chooseFileToOpen([&owner = models.owner, &messages = models.messages,
                                    &places = models.panePlaces](const QString &path) {
        runInBackground(
            &owner,
            [path = std::filesystem::path(path.toStdString())](std::stop_token) { return readList(path); },
            [&messages, &places](const Outcome<std::optional<std::string>> &outcome) {
                // The value may be looked at only after succeeded(). A failed run and a file
                // refused by readList lead to the same alert, and the return keeps the empty
                // optional from being dereferenced below.
                if (!outcome.succeeded() || !outcome.value()) {
                    messages.setMessage(AppMessage::operationFailure, notAListText());
                    return;
                }
                places.selectListedNames(*outcome.value());
            });
    });
}

void loadFromClipboard(const PaneOutputModels &models)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    models.panePlaces.selectListedNames(data->text().toStdString());
}

} // namespace corvane::SelectionLists
