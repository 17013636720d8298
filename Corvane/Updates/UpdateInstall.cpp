/*
 * Unpacks an update beside the installed program, exchanges the two folders and restarts into the
 * new one. The calls build on each other: stageUpdate returns the folder that swapProgramFolders
 * takes, and relaunchProgram makes sense only after the swap, when the program's old path leads to
 * the new files. Until the swap, the installed folder is left untouched.
 */
#include "Corvane/Updates/UpdateInstall.h"

#include "LocalFS/ExternalArchive.h"
#include "TransferCore/TransferError.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane {

std::filesystem::path stagingFolder(const std::filesystem::path &programFolder)
{
    // A trailing slash survives normalising and leaves the filename empty, so the name is then
    // taken one level up. "/opt/corvane" and "/opt/corvane/" both give "/opt/.corvane.update". A
    // sibling folder normally shares the file system, which the later rename requires.
    const auto folder = programFolder.lexically_normal();
    const auto name = folder.has_filename() ? folder.filename() : folder.parent_path().filename();
    const auto parent = folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
    return parent / ("." + name.string() + ".update");
}

std::filesystem::path stageUpdate(const std::filesystem::path &archive,
                                  const std::filesystem::path &programFolder, const std::string &programName,
                                  std::stop_token stop, const std::string &archiver)
{
    const auto staged = stagingFolder(programFolder);
    std::error_code error;
    // The result is not looked at here: if anything is left over, create_directory returns false
    // and the update stops there.
    std::filesystem::remove_all(staged, error);
    if (!std::filesystem::create_directory(staged, error) || error)
        throw UpdateFetchError("The folder for the new version could not be made: " + error.message() + ".");
    try {
        ExternalArchive::unpack(archive.string(), staged.string(), stop, archiver);
    } catch (const ExternalArchive::Failure &failure) {
        std::filesystem::remove_all(staged, error);
        throw UpdateFetchError("The update could not be unpacked: " + failure.description());
    } catch (const TransferError &failure) {
        std::filesystem::remove_all(staged, error);
        throw UpdateFetchError("The update could not be unpacked: " + failure.message());
    }
    const auto program = staged / programName;
    // symlink_status does not follow links, so a symbolic link under the program's name is refused
    // even when it leads to an executable.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(program)) ||
        ::access(program.c_str(), X_OK) != 0) {
        std::filesystem::remove_all(staged, error);
        throw UpdateFetchError("The update does not hold the program " + programName + ".");
    }
    return staged;
}

void swapProgramFolders(const std::filesystem::path &programFolder, const std::filesystem::path &staged)
{
    // Both paths must exist. Afterwards programFolder names the new version and staged the old
    // one; on failure neither has moved.
    if (::renameat2(AT_FDCWD, programFolder.c_str(), AT_FDCWD, staged.c_str(), RENAME_EXCHANGE) != 0)
        throw UpdateFetchError(
            "The new version could not be put in place: " + std::string(std::strerror(errno)) + ".");
}

std::string relaunchProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments)
{
    // The entries point into the strings of arguments, without copies. execv takes non-const
    // pointers but does not change the text, hence the cast.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    // execv finds the end of the list by this null pointer; two arguments make three entries.
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    // Reached only when execv failed, since on success this code no longer exists in the process.
    return "Corvane could not be restarted: " + std::string(std::strerror(errno)) + ".";
}

} // namespace corvane
