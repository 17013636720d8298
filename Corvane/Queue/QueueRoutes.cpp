#include "Corvane/Queue/QueueRoutes.h"

#include "Corvane/Connections/ArchiveProvider.h"
#include "Corvane/Connections/ReconnectingProvider.h"
#include "Corvane/Pane/PaneModel.h"
#include "LocalFS/LocalFileService.h"
#include "TransferCore/Archives/ArchiveFileService.h"
#include "TransferCore/FileTools/DigestAlgorithm.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/TransferJob.h"

#include <span>

namespace corvane {

namespace {

// The identity that keys the route of a side reading inside the archive at `archivePath`, in place of a
// server's: one route (and queue, holding that archive's service) per archive, apart from this computer's
// route. Named after the path, so that every copy out of one archive takes the same route.
Uuid archiveRouteIdentity(const std::string &archivePath)
{
    DigestState digest(DigestAlgorithm::sha256);
    const std::string named = "archive:" + archivePath;
    digest.update(std::span(reinterpret_cast<const std::uint8_t *>(named.data()), named.size()));
    const std::string hex = digest.finish();
    Uuid::Bytes bytes{};
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(std::stoi(hex.substr(index * 2, 2), nullptr, 16));
    return Uuid(bytes);
}

} // namespace

QueueSide queueSideOf(const std::optional<ConnectionProfile> &profile, ConnectionModel &connections)
{
    if (profile) {
        // Each of the transfers a queue's scheduler lets run at once to one server on a connection of its
        // own.
        auto provider = ReconnectingProvider::forTransfers(
            *profile, connections,
            static_cast<std::size_t>(TransferQueues::schedulerLimits.transfersPerEndpoint));
        return QueueSide{std::move(provider), Place::onServer(profile->endpoint, profile->id())};
    }
    return QueueSide::thisMachine();
}

QueueSide queueSideOf(const PaneModel *pane, ConnectionModel &connections)
{
    if (pane && pane->beforeArchive()) {
        if (const auto archive = ArchiveFileService::splitLocation(pane->location()))
            return QueueSide{std::make_shared<StaticFileServiceProvider>(pane->service()),
                             Place::thisMachine(), archiveRouteIdentity(archive->first)};
    }
    return queueSideOf(pane ? pane->profile() : std::nullopt, connections);
}

QueueSide archiveSide(const std::string &archivePath)
{
    return QueueSide{std::make_shared<ArchiveProvider>(archivePath), Place::thisMachine(),
                     archiveRouteIdentity(archivePath)};
}

JobTerms routeTerms(QueueSide source, QueueSide destination, std::string destinationRoot,
                    ConflictPolicy policy)
{
    JobTerms terms;
    terms.destinationRoot = std::move(destinationRoot);
    terms.conflictPolicy = policy;
    terms.source = std::move(source);
    terms.destination = std::move(destination);
    return terms;
}

std::optional<std::pair<QueueSide, QueueSide>>
providersForRestoredJob(const TransferJob &job, const std::vector<ConnectionProfile> &saved,
                        ConnectionModel &connections)
{
    const QueueSide local = queueSideOf(std::nullopt, connections);
    std::optional<QueueSide> server;
    if (const Place &side = job.serverSide(); !side.isThisMachine()) {
        const ConnectionProfile *match = nullptr;
        for (const ConnectionProfile &profile : saved) {
            // The server the job was made for, wherever it points now; a job made before that was kept
            // goes by the address.
            if (side.profileID) {
                if (profile.id() != *side.profileID)
                    continue;
                match = &profile;
                break;
            }
            if (profile.endpoint != side.location.server)
                continue;
            if (match)
                return std::nullopt; // two saved servers share the endpoint: the job waits, unguessed
            match = &profile;
        }
        if (!match)
            return std::nullopt;
        server = queueSideOf(*match, connections);
    }
    // A copy out of an archive reads it again, on the route of the archive's copies.
    if (const std::optional<std::string> archive = archiveOfSources(job)) {
        return std::pair(archiveSide(*archive), server.value_or(local));
    }
    if (!server)
        return std::nullopt;
    if (job.destination.isThisMachine())
        return std::pair(*server, local);
    if (job.source.isThisMachine())
        return std::pair(local, *server);
    return std::nullopt;
}

} // namespace corvane
