/*
 * Builds the context menu of one entry row in stages. What must be read from the disk is gathered
 * first by localRowFacts. rowMenuItems then decides from the state alone which rows exist, and
 * build turns each into a separator, a submenu or an action whose behaviour actionOf supplies. The
 * actions run long after build has returned, so they hold copies of the path, entry and callbacks;
 * only the objects behind Models are held by reference and have to stay alive. Slow work such as
 * starting an application goes to the background, with late results tied to the host's context
 * object.
 */
#include "Corvane/Panes/RowContextMenu.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/Clipboard.h"
#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneRequests.h"
#include "Corvane/Shared/LocalFiles.h"
#include "Corvane/Sheets/FinderTagsMenu.h"
#include "Corvane/Threads/Background.h"
#include "Platform/DesktopOpen.h"
#include "TransferCore/Archives/ArchiveEntryNames.h"
#include "TransferCore/Execution/FileNameParts.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeDatabase>

#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace corvane::RowContextMenu {

namespace {

QString tr(const char *text)
{
    // Free functions have no class to give Qt a translation context, so it is named here; changing
    // it would detach the texts from their translations.
    return QCoreApplication::translate("RowContextMenu", text);
}

QString localText(const std::string &path)
{
    // Uses Qt's own decoding for file names, so the result can be handed back to Qt's file
    // functions.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string lowercased(std::string text)
{
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 0x7F.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

const std::string driveFolderMarker = "/Library/CloudStorage/GoogleDrive-";
constexpr const char *driveItemAttribute = "com.google.drivefs.item-id#S";
constexpr std::size_t driveItemLimit = 256;

} // namespace

std::vector<Row> rowMenuItems(const State &state)
{
    std::vector<Row> rows;
    // Takes the command before the enabled flag, the reverse of the order in Row, so most calls
    // can leave out both.
    const auto add = [&rows](Item item, const char *title, std::optional<AppCommand> command = std::nullopt,
                             bool enabled = true) {
        rows.push_back(Row{item, tr(title), enabled, command});
    };
    // A default Row already has Item::separator as its item.
    const auto separator = [&rows] { rows.push_back(Row{}); };
    const bool server = state.pane == PaneKind::server;
    const bool localFiles = state.pane == PaneKind::thisComputer;

    if (localFiles) {
        add(Item::quickLook, "Preview");
        add(Item::reveal, "Show in File Manager");
        // Without a path the local block ends after the first two rows, whose actions check for
        // the path themselves.
        if (state.hasPath) {
            separator();
            add(Item::open, "Open");
            if (state.hasApplications)
                add(Item::openWith, "Open With");
            add(Item::tags, "Tags");
            add(Item::sendTo, "Send To\u2026", AppCommand::sendTo);
            if (state.hasDriveLink) {
                separator();
                add(Item::openInDrive, "Open in Google Drive");
                add(Item::copyDriveLink, "Copy Google Drive Link");
            }
        }
    }
    // For a server or archive pane this is the very first row; QMenu by default collapses a
    // separator at the top, so no line shows there.
    separator();
    add(Item::copy, "Copy", AppCommand::clipboardCopy);
    add(Item::cut, "Cut", AppCommand::clipboardCut);
    // The one row that can come out disabled; the others are either present and enabled or left
    // out.
    add(Item::paste, "Paste", AppCommand::clipboardPaste, state.pasteEnabled);
    separator();
    add(Item::copyToOtherPane, "Copy to Other Pane\u2026", AppCommand::copy);
    add(Item::moveToOtherPane, "Move to Other Pane\u2026", AppCommand::move);
    // The inside of an archive gets these rows too, though it gets none of the local block above.
    if (!server) {
        add(Item::copyHere, "Copy Here Under Another Name\u2026", AppCommand::copyInPlace);
        add(Item::createSymbolicLink, "Create Symbolic Link", AppCommand::createSymbolicLink);
        separator();
        add(Item::compress, "Compress to ZIP", AppCommand::pack);
        add(Item::compressToOtherPane, "Compress to ZIP in Other Pane", AppCommand::packToOtherPane);
        if (isExtractable(state.entry.kind, state.entry.name)) {
            add(Item::extractHere, "Extract Here", AppCommand::unpack);
            add(Item::extractToOtherPane, "Extract to Other Pane", AppCommand::unpackToOtherPane);
        }
    }
    separator();
    add(Item::newFolder, "New Folder\u2026", AppCommand::newFolder);
    add(Item::rename, "Rename", AppCommand::rename);
    // Carries no command, so actionOf has to give it an action of its own.
    add(Item::permissions, "Permissions\u2026");
    separator();
    add(Item::remove, "Delete\u2026", AppCommand::remove);
    return rows;
}

bool isExtractable(RemoteEntry::Kind kind, std::string_view name)
{
    // A folder named "photos.zip" stops here, as only the kind tells it from an archive.
    if (kind != RemoteEntry::Kind::file)
        return false;
    // Only the extension is lowercased, so "ZIP" matches "zip"; the second test gets the name as
    // it stands.
    return lowercased(FileNameParts::split(name).extension) == "zip" ||
           ArchiveEntryNames::isArchiveName(name);
}

bool pasteIsEnabled(bool clipboardIsCurrent, qsizetype clipboardFileURLs)
{
    // A current clipboard is enough with a count of 0; otherwise 0 disables and 1 enables.
    return clipboardIsCurrent || clipboardFileURLs > 0;
}

std::optional<QUrl>
driveLink(const std::string &path,
          const std::function<std::optional<std::string>(const std::string &)> &readItemID)
{
    // Tested before the identifier is read, so paths outside such a folder cost no attribute read.
    // The marker may stand anywhere in the path.
    if (path.find(driveFolderMarker) == std::string::npos)
        return std::nullopt;
    const std::optional<std::string> id = readItemID(path);
    // Letters, digits, "-" and "_" of ASCII only, so the identifier goes into the query as it stands.
    if (!id || id->empty() || !std::ranges::all_of(*id, [](unsigned char c) {
            // The range check keeps std::isalnum from accepting further letters under another
            // locale. "a-1_B" passes and "a b" does not; the empty text needs its own test, as
            // all_of is true for it.
            return c < 0x80 && (std::isalnum(c) || c == '-' || c == '_');
        }))
        return std::nullopt;
    QUrl link(QStringLiteral("https://drive.google.com/open?id=") + QString::fromLatin1(id->c_str()));
    if (!link.isValid())
        return std::nullopt;
    return link;
}

std::optional<std::string> readDriveItemID(const std::string &path)
{
    std::array<char, driveItemLimit> buffer{};
    const ssize_t read = ::getxattr(path.c_str(), driveItemAttribute, buffer.data(), buffer.size());
    // Covers a failed call, a value too long for the buffer, and an empty value alike.
    if (read < 1)
        return std::nullopt;
    // The attribute has no terminating zero, so the length must come from the call's result.
    return std::string(buffer.data(), static_cast<std::size_t>(read));
}

Facts localRowFacts(const std::string &path, RemoteEntry::Kind kind)
{
    Facts facts;
    facts.driveLink = driveLink(path, readDriveItemID);
    const QString local = localText(path);
    // Folders skip the runnable test, because an execute bit on a folder means it may be entered.
    // For a runnable the list stays empty.
    if (kind == RemoteEntry::Kind::directory || !isLocalRunnable(path))
        facts.applications = OpenWith::applicationsFor(QMimeDatabase().mimeTypeForFile(local).name());
    return facts;
}

// The "Open With" submenu: each application that takes the row's file, started in the background.
void addOpenWith(QMenu &menu, const QString &title, const Facts &facts, const QString &rowPath,
                 const Host &host)
{
    QMenu *applications = menu.addMenu(title);
    for (const OpenWith::Application &application : facts.applications) {
        QAction *action = applications->addAction(application.name());
        action->setData(application.id());
        // The captures are copies because facts and host belong to build and are gone when the
        // item is chosen. With host.context as receiver, the connection ends when that object
        // does.
        QObject::connect(action, &QAction::triggered, host.context,
                         [application, rowPath, report = host.reportFailure, context = host.context] {
                             runInBackground(
                                 context,
                                 [application, rowPath](std::stop_token) {
                                     QString error;
                                     // An empty text stands for a successful start, which is why
                                     // the handler below stays silent on one.
                                     return application.launch(rowPath, &error) ? QString() : error;
                                 },
                                 [report, name = application.name()](Outcome<QString> outcome) {
                                     if (outcome.succeeded() && !outcome.value().isEmpty())
                                         report(tr("%1 could not be started: %2").arg(name, outcome.value()));
                                 });
                         });
    }
}

// What a plain row does when chosen; nothing for a row without an action.
std::function<void()> actionOf(const Row &row, const State &state, const std::optional<std::string> &path,
                               const Facts &facts, const Models &models, const Host &host,
                               const QString &rowPath)
{
    switch (row.item) {
    case Item::quickLook:
        // Copying models copies only its references, so the request object must still exist when
        // the item is chosen.
        return [models, path, entry = state.entry] {
            if (path)
                emit models.requests.quickLookRequested(PaneListingModel::entryUrl(entry, *path));
        };
    case Item::reveal:
        return [models, rowPath, context = host.context] {
            if (rowPath.isEmpty())
                return;
            // The bus is fetched in the capture, on the GUI thread, before the task starts; the
            // worker only uses the value it was given.
            runInBackground(
                context,
                [rowPath, bus = models.requests.desktopBus()](std::stop_token) {
                    DesktopOpen::reveal(rowPath, bus);
                },
                [](const Outcome<void> &) {});
        };
    case Item::open:
        return [models, path, entry = state.entry] {
            if (path)
                emit models.requests.openLocalEntryRequested(entry, *path);
        };
    case Item::openInDrive:
        return [link = facts.driveLink] {
            if (link)
                DesktopOpen::open(link->toString(QUrl::FullyEncoded));
        };
    case Item::copyDriveLink:
        return [link = facts.driveLink] {
            if (link)
                QGuiApplication::clipboard()->setText(link->toString(QUrl::FullyEncoded));
        };
    case Item::permissions:
        return host.editPermissions;
    default:
        // Separators and the two submenus never get here, since build handles them first. What
        // remains is driven by its command.
        if (!row.command)
            return {};
        // The key command's action after the preparation, as a key press would run it.
        return [commands = &models.commands, prepare = host.prepare, which = *row.command] {
            // The preparation must come first, since the command works on the pane's target; when
            // it returns false the command is not run.
            if (prepare())
                commands->perform(which);
        };
    }
    return {};
}

QMenu *build(const State &state, const std::optional<std::string> &path, Facts facts, Models models,
             Host host, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // Stays empty when there is no path, which the reveal action takes as a sign to do nothing.
    const QString rowPath = path ? localText(*path) : QString();
    for (const Row &row : rowMenuItems(state)) {
        if (row.item == Item::separator) {
            menu->addSeparator();
            continue;
        }
        if (row.item == Item::openWith) {
            addOpenWith(*menu, row.title, facts, rowPath, host);
            continue;
        }
        if (row.item == Item::tags) {
            // The paths are collected now, while the menu is built, so a later change of marks
            // does not alter what the tags apply to.
            auto *tags = new FinderTagsMenu(ClipboardItems::localPaths(host.shared()), host.context,
                                            host.reportFailure, menu);
            tags->setTitle(row.title);
            menu->addMenu(tags);
            continue;
        }
        QAction *action = menu->addAction(row.title);
        action->setEnabled(row.enabled);
        // Identifies the action independently of its translated title. Actions in the "Open With"
        // submenu carry the application's id instead.
        action->setData(int(row.item));
        // An empty function is left unconnected, because calling one would throw
        // std::bad_function_call.
        if (std::function<void()> run = actionOf(row, state, path, facts, models, host, rowPath))
            QObject::connect(action, &QAction::triggered, host.context, std::move(run));
    }
    return menu;
}

} // namespace corvane::RowContextMenu
