/*
 * Lists the saved servers and works out which one a typed word means, with free functions that
 * keep no state between calls. loadServerList opens the profile store and hands its profiles to
 * serverEntries, whose sorted vector is the input of both serverListText and chooseServer.
 * Failures reach the caller in two ways: store errors as exceptions, an unresolved name as a
 * translated sentence inside the ServerChoice.
 */
#include "Corvane/Automation/ServerList.h"

#include "Corvane/Profiles/ProtocolLabel.h"
#include "SQLiteStore/SQLiteProfileStore.h"
#include "TransferCore/UnicodeText.h"

#include <QByteArray>
#include <QCoreApplication>

#include <algorithm>
#include <system_error>

namespace corvane {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("ServerList", text);
}

// The file as an SQLite URI that opens it read-only: no write and no new file, whatever the store's own
// connection settings would otherwise do.
std::filesystem::path readOnlyUri(const std::filesystem::path &file)
{
    // Slashes stay as they are and other special characters are escaped, since a bare ? or # in a
    // folder name would end the path part of the URI: /a b?.db gives file:/a%20b%3F.db?mode=ro.
    const QByteArray encoded =
        QByteArray::fromStdString(std::filesystem::absolute(file).string()).toPercentEncoding("/");
    return "file:" + encoded.toStdString() + "?mode=ro";
}

} // namespace

std::vector<ServerEntry> serverEntries(const std::vector<ConnectionProfile> &profiles)
{
    std::vector<ServerEntry> entries;
    entries.reserve(profiles.size());
    for (const ConnectionProfile &profile : profiles)
        entries.push_back({profile.id(), profile.name,
                           protocolLabel(profile.endpoint.transferProtocol).toStdString() + " \u00B7 " +
                               profile.endpoint.host});
    std::ranges::stable_sort(entries, [](const ServerEntry &lhs, const ServerEntry &rhs) {
        return localizedStandardCompare(lhs.name, rhs.name) == std::strong_ordering::less;
    });
    return entries;
}

std::vector<ServerEntry> loadServerList(const std::filesystem::path &database)
{
    std::error_code error;
    // A definite absence is what counts as an empty list. When the check itself fails, the code
    // goes on to open the file so that the store reports the reason.
    if (!std::filesystem::exists(database, error) && !error)
        return {};
    SQLiteProfileStore store(readOnlyUri(database));
    return serverEntries(store.loadProfiles());
}

QString serverListText(const std::vector<ServerEntry> &entries)
{
    QString text;
    for (const ServerEntry &entry : entries)
        text += QString::fromStdString(entry.id.toString() + '\t' + entry.name + '\t' + entry.detail) + '\n';
    return text;
}

ServerChoice chooseServer(const std::vector<ServerEntry> &entries, const std::string &text)
{
    // Names are tried before ids, so text that is both one server's name and another's id picks
    // the named one.
    const auto named =
        std::ranges::count_if(entries, [&](const ServerEntry &entry) { return entry.name == text; });
    if (named == 1)
        return {
            std::ranges::find_if(entries, [&](const ServerEntry &entry) { return entry.name == text; })->id};
    if (named > 1)
        return {translated("%1 saved servers are named \u201C%2\u201D. Give the id of the one you mean "
                           "(corvane list-servers shows them).")
                    .arg(named)
                    .arg(QString::fromStdString(text))};
    if (const std::optional<Uuid> id = Uuid::parse(text))
        return {*id};
    return {translated("No saved server is named \u201C%1\u201D.").arg(QString::fromStdString(text))};
}

} // namespace corvane
