/*
 * Collects thread names from the comm files under /proc/self/task.
 */
#include "tests/support/ThreadNames.h"

#include <filesystem>
#include <fstream>

namespace corvane::test {

std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        // If the thread has ended since being listed, the open fails and an empty name is added.
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

} // namespace corvane::test
