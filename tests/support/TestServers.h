#pragma once

#include <optional>
#include <string>

namespace corvane::test {

// Reads a variable exported by `scripts/test-servers.sh env`. When it is missing, the calling test fails with
// a clear message under CI (CI=true) and is skipped elsewhere; use through the macro below, which returns
// from the test in both cases.
std::optional<std::string> testServerVariable(const char *name);

// Whether the environment says this run is CI.
bool runningUnderCi();

} // namespace corvane::test

// Declares `std::string var` with the value of the test-server variable `name`, or ends the test.
#define CORVANE_REQUIRE_SERVER_VAR(var, name)                                                                \
    std::string var;                                                                                         \
    if (auto value_ = ::corvane::test::testServerVariable(name))                                             \
        var = *value_;                                                                                       \
    else if (::corvane::test::runningUnderCi())                                                              \
        GTEST_FAIL() << "test server variable " << (name)                                                    \
                     << " is not set: start the servers with scripts/with-test-servers.sh";                  \
    else                                                                                                     \
        GTEST_SKIP() << "test server variable " << (name) << " is not set"
