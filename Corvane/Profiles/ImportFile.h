#pragma once

// Reading a file chosen for a profile import without letting it hang or exhaust the application. Whatever
// the path names is examined before a byte is read: only a regular file that is no larger than an import may
// be is opened (without waiting, so a FIFO put in its place meanwhile cannot hold the call), examined again
// through the open descriptor, and read in full, never beyond the import limit.
//
// Blocking on the disk: call on the background helper only.

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <variant>

namespace corvane::ImportFile {

// The file's bytes, or the sentence saying why it was not read: the importer's own too-large text for a
// file above ProfileImporter::maxFileBytes, and "That file could not be read." for anything that is not a
// regular file (a FIFO, a device, a socket, a folder) or that cannot be opened or read.
std::variant<QByteArray, QString> read(const std::filesystem::path &path);

// "That file could not be read."
QString unreadableText();

} // namespace corvane::ImportFile
