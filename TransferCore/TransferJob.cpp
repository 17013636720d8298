/*
 * Flattens a job's two places into a direction, one endpoint and two flags, and rebuilds the
 * places from them. Both JSON functions go through StoredJobSides, so the rules for telling the
 * sides apart stay in `of` and `placeInto`.
 */
#include "TransferCore/TransferJob.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

StoredJobSides StoredJobSides::of(const TransferJob &job)
{
    const Place &server = job.serverSide();
    return StoredJobSides{.direction = job.direction(),
                          .endpoint = server.location.server.value_or(thisMachineStandIn),
                          .isRemote = !server.isThisMachine(),
                          .sourceIsLocal = job.source.isThisMachine(),
                          .profileID = server.profileID};
}

void StoredJobSides::placeInto(TransferJob &job) const
{
    // A row of this machine alone may carry any endpoint (older ones named "localhost"): it is not a server.
    if (!isRemote) {
        job.source = Place::thisMachine();
        job.destination = Place::thisMachine();
        return;
    }
    const Place server = Place::onServer(endpoint, profileID);
    // A download always ends on this machine, so `sourceIsLocal` is not consulted here.
    if (direction == TransferDirection::download) {
        job.source = server;
        job.destination = Place::thisMachine();
        return;
    }
    // A job from server A to server B is stored as an upload with B's endpoint and `sourceIsLocal`
    // false; it comes back as `unknownServer` to B.
    job.source = sourceIsLocal ? Place::thisMachine() : Place::onServer(unknownServer, std::nullopt);
    job.destination = server;
}

void to_json(nlohmann::json &json, const TransferJob &job, DateForm form)
{
    const StoredJobSides sides = StoredJobSides::of(job);
    json = Json{{"id", job.id},
                {"direction", sides.direction},
                {"endpoint", sides.endpoint},
                {"isRemote", sides.isRemote},
                {"sourceIsLocal", sides.sourceIsLocal},
                {"sourceRoots", job.sourceRoots},
                {"destinationRoot", job.destinationRoot},
                {"operation", job.operation},
                {"conflictPolicy", job.conflictPolicy},
                {"state", job.state},
                {"createdAt", dateToJson(job.createdAt, form)}};
}

void from_json(const nlohmann::json &json, TransferJob &job, DateForm form)
{
    const Json &object = requireObject(json, "a transfer job");
    job.id = readRequired<Uuid>(object, "id");
    StoredJobSides sides;
    sides.direction = readRequired<TransferDirection>(object, "direction");
    sides.endpoint = readRequired<Endpoint>(object, "endpoint");
    sides.isRemote = readRequired<bool>(object, "isRemote");
    sides.sourceIsLocal = readRequired<bool>(object, "sourceIsLocal");
    // Needs the four fields read above. `profileID` is still empty, so a server side read from
    // JSON refers to no saved server.
    sides.placeInto(job);
    job.sourceRoots = readRequired<std::vector<std::string>>(object, "sourceRoots");
    job.destinationRoot = readRequired<std::string>(object, "destinationRoot");
    job.operation = readRequired<TransferOperation>(object, "operation");
    job.conflictPolicy = readRequired<ConflictPolicy>(object, "conflictPolicy");
    job.state = readRequired<TransferState>(object, "state");
    job.createdAt = readRequired<Date>(object, "createdAt", form);
}

} // namespace corvane
