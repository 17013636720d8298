#pragma once

// A test that needs a process of its own (a private mount namespace, a bus connection that a process makes
// only once) runs again, alone, in a child process of the same test program, told by an environment
// variable that it is the child; there the test body goes on, and the parent reports the child's result.

#include "tests/support/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::test {

// Whether this process is the child that `variable` set to "1" marks.
inline bool insideTestChild(const char *variable)
{
    const char *value = std::getenv(variable);
    return value && std::string(value) == "1";
}

// Runs the current test alone in a child of this program, with `variable` set to "1" in its environment and
// started through `launcher` (a command line that ends with the program to start, or nothing); its exit
// status and what it printed.
inline CommandOutput runCurrentTestInChild(const char *variable,
                                           const std::vector<std::string> &launcher = {})
{
    const auto *test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string program = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : "";
    // Not one of this run's shards: the child runs its one test whatever shard its parent is.
    std::vector<std::string> argv{
        "env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", std::string(variable) + "=1"};
    argv.insert(argv.end(), launcher.begin(), launcher.end());
    argv.insert(argv.end(), {program, "--gtest_filter=" + filter, "--gtest_color=no"});
    return runCommand(argv);
}

} // namespace corvane::test
