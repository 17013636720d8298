#include "Corvane/App/AppDatabase.h"

#include "Platform/PrivateFiles.h"
#include "SQLiteStore/DatabaseFileCheck.h"
#include "TransferCore/SystemLog.h"
#include "TransferCore/Uuid.h"

#include <QCoreApplication>

#include <exception>

namespace corvane {

namespace {

enum class Origin {
    saved,     // the file may exist: only a missing one is created
    temporary, // the file must be new: something already at the path in the shared folder is refused
};

// The three stores on `path`, or nothing when the file or any store refuses. The state store opens first
// because it migrates the file.
std::optional<AppDatabase> openStores(const std::filesystem::path &path, Origin origin)
{
    try {
        const auto creation = PrivateFiles::createPrivateFile(path);
        if (origin == Origin::temporary && creation != PrivateFiles::Creation::created)
            throw std::runtime_error(path.string() + " already exists");
        checkDatabaseFileIsOurs(path);
        AppDatabase database;
        database.path = path;
        database.state = std::make_shared<SQLiteStateStore>(path);
        database.profiles = std::make_shared<SQLiteProfileStore>(path);
        database.trust = std::make_shared<SQLiteTrustStore>(path);
        return database;
    } catch (const std::exception &error) {
        SystemLog::write(SystemLog::Level::error, "database",
                         std::string("could not open the database: ") + error.what());
        return std::nullopt;
    }
}

} // namespace

QString AppDatabase::fallbackWarning()
{
    return QCoreApplication::translate(
        "AppModel", "The saved settings could not be opened, so this session will not be remembered.");
}

std::optional<AppDatabase> AppDatabase::open(const std::filesystem::path &database,
                                             const std::optional<std::filesystem::path> &temporaryFolder)
{
    if (auto saved = openStores(database, Origin::saved))
        return saved;
    if (!temporaryFolder)
        return std::nullopt;
    const auto fallback = *temporaryFolder / ("corvane-session-" + Uuid::random().toString() + ".sqlite");
    auto temporary = openStores(fallback, Origin::temporary);
    if (temporary)
        temporary->warning = fallbackWarning();
    return temporary;
}

} // namespace corvane
