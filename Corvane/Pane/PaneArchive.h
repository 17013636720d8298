#pragma once

// Opening an archive file of this computer as a read-only folder of a pane. The archive's directory is read
// and every name checked on the background helper (ZIP by the system's own reader, the tar family, 7z and rar
// by the system archiver); only once that has succeeded does the pane change, on the GUI thread: its flat
// listing ends, the service and folder it showed are kept in beforeArchive, and it lists the archive's root
// "<archive path>!/" through the archive's service, with a fresh cursor. History and forward history stay as
// they are, and the folder that holds the archive remains the pane's folder of this computer. Leaving the
// archive is PaneModel::leaveArchive; PaneModel::open calls openArchive for an archive file of a pane that is
// not inside one, and keeps what it returns in archiveFailure.
//
// GUI thread only.

#include <QFuture>

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class PaneModel;

// Whether a file of this name opens as a folder: a ".zip" (any case) or a browsable archive name
// (ArchiveEntryNames::isArchiveName).
bool isBrowsableArchive(std::string_view name);

// Opens the local archive at `archivePath` in `pane`. Finishes on the GUI thread with the text to show when
// it could not (a server pane, an archive that cannot be read, with the reader's own sentence), none once the
// archive's root is listed; cancelled when the pane goes first. A pane that went to a server or into another
// archive while the archive was read is left as it is.
QFuture<std::optional<std::string>> openArchive(PaneModel &pane, const std::string &archivePath);

} // namespace corvane
