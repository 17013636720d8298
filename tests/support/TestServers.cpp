/*
 * Reads the environment settings that decide whether a server test runs, fails or is skipped.
 */
#include "tests/support/TestServers.h"

#include <cstdlib>
#include <string_view>

namespace corvane::test {

std::optional<std::string> testServerVariable(const char *name)
{
    const char *value = std::getenv(name);
    // An empty value counts as missing.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

bool runningUnderCi()
{
    const char *ci = std::getenv("CI");
    // Exact match: CI=1 gives false.
    return ci && std::string_view(ci) == "true";
}

} // namespace corvane::test
