#include "TransferCore/TransferJob.h"

#include "TransferCore/JsonFields.h"

namespace corvane {

void to_json(nlohmann::json &json, const TransferJob &job, DateForm form)
{
    json = Json{{"id", job.id},
                {"direction", job.direction},
                {"endpoint", job.endpoint},
                {"isRemote", job.isRemote},
                {"sourceIsLocal", job.sourceIsLocal},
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
    job.direction = readRequired<TransferDirection>(object, "direction");
    job.endpoint = readRequired<Endpoint>(object, "endpoint");
    job.isRemote = readRequired<bool>(object, "isRemote");
    job.sourceIsLocal = readRequired<bool>(object, "sourceIsLocal");
    job.sourceRoots = readRequired<std::vector<std::string>>(object, "sourceRoots");
    job.destinationRoot = readRequired<std::string>(object, "destinationRoot");
    job.operation = readRequired<TransferOperation>(object, "operation");
    job.conflictPolicy = readRequired<ConflictPolicy>(object, "conflictPolicy");
    job.state = readRequired<TransferState>(object, "state");
    job.createdAt = readRequired<Date>(object, "createdAt", form);
}

} // namespace corvane
