/*
 * Raises a database file to the latest schema step by step, first copying aside a file that
 * already has a schema. The version is read once to choose the starting step and again inside each
 * step's transaction, so a step and its new version number are committed together or not at all.
 * Stores that do not migrate come in through openAtSchema, which only checks that the version is
 * high enough.
 */
#include "SQLiteStore/SchemaMigration.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SQLiteStore/SchemaScripts.h"
#include "SQLiteStore/SchemaTooNew.h"
#include "SQLiteStore/StoreError.h"
#include "TransferCore/Uuid.h"

namespace corvane {

namespace {

// Holds off other threads of this process only; another process is held off by the write lock each
// step's transaction takes.
std::mutex &migrationLock()
{
    static std::mutex lock;
    return lock;
}

// Call it straight after the failing system call, before anything else can change errno.
[[noreturn]] void throwSystemError()
{
    throw StoreError(std::strerror(errno));
}

// A file descriptor closed when its owner goes.
class OpenFile {
public:
    // A failed open throws from the constructor, so the destructor never runs on a negative
    // descriptor.
    OpenFile(const std::filesystem::path &path, int flags, mode_t mode = 0)
        : fd_(::open(path.c_str(), flags, mode))
    {
        if (fd_ < 0)
            throwSystemError();
    }
    ~OpenFile() { ::close(fd_); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

void writeBackup(SQLiteConnection &connection, const std::filesystem::path &temporary,
                 const std::filesystem::path &backup)
{
    // VACUUM INTO fills an existing empty file, so the copy is created owner-only before any byte is in it.
    {
        // O_EXCL makes this fail if the name is already taken, instead of reusing a file with
        // other permissions.
        const OpenFile created(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    }
    connection.run("VACUUM INTO ?", {temporary.string()});
    if (::chmod(temporary.c_str(), S_IRUSR | S_IWUSR) != 0)
        throwSystemError();
    // The flush comes before the rename, so the final name is not given to a copy whose bytes may
    // still be unwritten.
    const OpenFile copy(temporary, O_RDONLY | O_CLOEXEC);
    if (::fsync(copy.fd()) != 0)
        throwSystemError();
    if (::rename(temporary.c_str(), backup.c_str()) != 0)
        throwSystemError();
}

} // namespace

void backUpBeforeMigrating(SQLiteConnection &connection, const std::filesystem::path &path,
                           const std::optional<std::filesystem::path> &backupDirectory, int version)
{
    const std::filesystem::path folder = backupDirectory.value_or(path.parent_path());
    // For example, queue.db at version 12 is copied to queue.db.v12.backup.
    const std::filesystem::path backup =
        folder / (path.filename().string() + ".v" + std::to_string(version) + ".backup");
    // The temporary file sits in the backup's own folder because rename cannot cross file systems.
    const std::filesystem::path temporary = backup.string() + ".tmp-" + Uuid::random().toString();
    // A folder that could not be created shows up as a failed open in writeBackup, which is
    // reported.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::remove(temporary, ignored);
    try {
        writeBackup(connection, temporary, backup);
    } catch (const std::exception &cause) {
        std::filesystem::remove(temporary, ignored);
        throw StoreError("could not back the queue up before migrating: " + std::string(cause.what()));
    }
}

void migrateSchema(SQLiteConnection &connection, const std::filesystem::path &path,
                   const std::optional<std::filesystem::path> &backupDirectory)
{
    const std::lock_guard guard(migrationLock());
    const int version = connection.intScalar("PRAGMA user_version");
    if (version > latestSchemaVersion || version < 0)
        throw SchemaTooNew(version, latestSchemaVersion);
    if (version == latestSchemaVersion)
        return;
    // At version 0 no step has run, so there is nothing to keep. The copy is made before the loop
    // because VACUUM cannot run inside a transaction.
    if (version > 0)
        backUpBeforeMigrating(connection, path, backupDirectory, version);
    // A file at version 11 runs entry 11 and becomes version 12, then runs entry 12 and becomes
    // version 13.
    for (int step = version; step < latestSchemaVersion; ++step) {
        const int target = step + 1;
        connection.inImmediateTransaction([&] {
            if (connection.intScalar("PRAGMA user_version") >= target)
                return;
            connection.execute(std::string(schemaMigrations[static_cast<std::size_t>(step)]));
            connection.execute("PRAGMA user_version = " + std::to_string(target));
        });
    }
}

SQLiteConnection openAtSchema(const std::filesystem::path &path, int minimumVersion, std::string_view refusal)
{
    SQLiteConnection connection(path);
    const int version = connection.intScalar("PRAGMA user_version");
    if (version < minimumVersion)
        throw StoreError(std::string(refusal) + std::to_string(version));
    return connection;
}

} // namespace corvane
