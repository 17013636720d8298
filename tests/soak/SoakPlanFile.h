#pragma once

// The plan as the queue process reads it: each job with its route, the folders its route's sides see, and
// its items; and the ports of the relays the server sides are reached through.

#include "tests/soak/SoakPlan.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvane::soak {

struct JobFolders {
    std::string source;      // as the route's source side names it
    std::string destination; // as the route's destination side names it
};

struct PlanFile {
    SoakPlan plan;
    std::vector<JobFolders> folders; // by job
    std::map<Side, int> ports;       // each server side's relay
};

void writePlanFile(const std::filesystem::path &path, const PlanFile &file);
PlanFile readPlanFile(const std::filesystem::path &path);

} // namespace corvane::soak
