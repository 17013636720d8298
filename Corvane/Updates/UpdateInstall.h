#pragma once

// Installing a checked update (UpdateDownload.h) over the program's own folder, in three steps:
// - stageUpdate unpacks the archive with bsdtar (argument vector only; absolute names, ".." pieces, links
//   and special files refused before anything is written, as ExternalArchive::unpack does for every archive)
//   into a new folder beside the program's folder, which must then hold the program under its own name;
// - swapProgramFolders exchanges the two folders in one step (renameat2 with RENAME_EXCHANGE), so the
//   program's path never names a half-installed folder; the old program is left in the staged folder's
//   place;
// - relaunchProgram replaces the running process with the new program (execv), with the same arguments.
// The first two block on the disk: run them on the background helper. Failures are UpdateFetchError with a
// sentence to show.

#include "Corvane/Updates/UpdateFetch.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace corvane {

// The folder an update for `programFolder` is unpacked into: a hidden sibling.
std::filesystem::path stagingFolder(const std::filesystem::path &programFolder);

// Unpacks `archive` into stagingFolder(programFolder) (replacing an earlier one) and checks that it holds
// `programName` as an executable file; the staged folder.
std::filesystem::path stageUpdate(const std::filesystem::path &archive,
                                  const std::filesystem::path &programFolder, const std::string &programName,
                                  std::stop_token stop, const std::string &archiver = "/usr/bin/bsdtar");

// Exchanges `programFolder` and `staged` atomically.
void swapProgramFolders(const std::filesystem::path &programFolder, const std::filesystem::path &staged);

// execv of `program` with `arguments` (arguments[0] included). Returns only when the exec failed, with the
// sentence why.
std::string relaunchProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments);

} // namespace corvane
