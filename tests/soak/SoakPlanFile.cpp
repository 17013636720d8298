/*
 * Carries a plan to the queue process as one JSON document and rebuilds it there. Both functions
 * must agree on the keys and on the numeric values of Side, which is stored as an integer. Faults
 * and start times are not written, so a plan read back has an empty schedule and each startAt is
 * 0.
 */
#include "tests/soak/SoakPlanFile.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace corvane::soak {

void writePlanFile(const std::filesystem::path &path, const PlanFile &file)
{
    nlohmann::json jobs = nlohmann::json::array();
    // `folders` runs parallel to the jobs and must have an entry for each of them.
    for (std::size_t index = 0; index < file.plan.jobs.size(); ++index) {
        const PlannedJob &job = file.plan.jobs[index];
        nlohmann::json items = nlohmann::json::array();
        for (const PlannedItem &item : job.items)
            items.push_back({{"id", item.id.toString()}, {"name", item.name}, {"size", item.size}});
        jobs.push_back({{"id", job.id.toString()},
                        {"side", static_cast<int>(job.route.server)},
                        {"upload", job.route.upload},
                        {"move", job.operation == TransferOperation::move},
                        {"source", file.folders[index].source},
                        {"destination", file.folders[index].destination},
                        {"items", items}});
    }
    // JSON object keys are strings, so a side becomes its number as text: Side::ftp is stored
    // under "3".
    nlohmann::json ports = nlohmann::json::object();
    for (const auto &[side, port] : file.ports)
        ports[std::to_string(static_cast<int>(side))] = port;
    // dump() throws on text that is not valid UTF-8, so item names must hold whole characters. The
    // temporary stream closes at the end of this statement, before the function returns.
    std::ofstream(path) << nlohmann::json{{"seed", file.plan.seed}, {"jobs", jobs}, {"ports", ports}}.dump();
}

PlanFile readPlanFile(const std::filesystem::path &path)
{
    // Parsing throws on a file that cannot be read or is not JSON, and at() throws on a missing
    // key.
    const nlohmann::json json = nlohmann::json::parse(std::ifstream(path));
    PlanFile file;
    file.plan.seed = json.at("seed").get<std::uint64_t>();
    for (const nlohmann::json &stored : json.at("jobs")) {
        PlannedJob job;
        job.id = *Uuid::parse(stored.at("id").get<std::string>());
        job.route = {static_cast<Side>(stored.at("side").get<int>()), stored.at("upload").get<bool>()};
        job.operation = stored.at("move").get<bool>() ? TransferOperation::move : TransferOperation::copy;
        for (const nlohmann::json &item : stored.at("items"))
            job.items.push_back({*Uuid::parse(item.at("id").get<std::string>()),
                                 item.at("name").get<std::string>(), item.at("size").get<std::int64_t>()});
        // Both lists grow once for each stored job, which keeps folders[i] matched to jobs[i].
        file.plan.jobs.push_back(std::move(job));
        file.folders.push_back(
            {stored.at("source").get<std::string>(), stored.at("destination").get<std::string>()});
    }
    for (const auto &[side, port] : json.at("ports").items())
        file.ports[static_cast<Side>(std::stoi(side))] = port.get<int>();
    return file;
}

} // namespace corvane::soak
