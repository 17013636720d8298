#pragma once

// Tests that mount and unmount file systems run in a private mount namespace, so that nothing they mount is
// ever seen outside them. CORVANE_RUN_IN_PRIVATE_MOUNTS() at the top of a test re-runs that one test in a
// child process started through `unshare -m --propagation private` and reports the child's result; inside
// the child the macro does nothing and the test body goes on. Needs root (CI runs the tests as root); a
// machine that refuses the namespace skips the test, except under CI, where it fails.

#include "tests/support/CommandOutput.h"
#include "tests/support/TestInChild.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace corvane::test {

inline constexpr const char *privateMountsVariable = "CORVANE_IN_PRIVATE_MOUNTS";

// Why the namespace cannot be had here; empty when it can.
inline std::string privateMountsRefusal()
{
    if (geteuid() != 0)
        return "mounting needs root";
    if (runCommand({"unshare", "-m", "--propagation", "private", "true"}).exitCode != 0)
        return "this machine refused a private mount namespace";
    return {};
}

// Runs the current test in the namespace; its exit status and what it printed.
inline CommandOutput runCurrentTestInPrivateMounts()
{
    return runCurrentTestInChild(privateMountsVariable, {"unshare", "-m", "--propagation", "private"});
}

} // namespace corvane::test

#define CORVANE_RUN_IN_PRIVATE_MOUNTS()                                                                      \
    do {                                                                                                     \
        if (!::corvane::test::insideTestChild(::corvane::test::privateMountsVariable)) {                     \
            if (const std::string refusal_ = ::corvane::test::privateMountsRefusal(); !refusal_.empty()) {   \
                if (::corvane::test::runningUnderCi())                                                       \
                    GTEST_FAIL() << refusal_;                                                                \
                GTEST_SKIP() << refusal_;                                                                    \
            }                                                                                                \
            const auto child_ = ::corvane::test::runCurrentTestInPrivateMounts();                            \
            EXPECT_EQ(child_.exitCode, 0) << child_.standardOutput;                                          \
            EXPECT_EQ(child_.standardOutput.find("[  SKIPPED ]"), std::string::npos)                         \
                << child_.standardOutput;                                                                    \
            return;                                                                                          \
        }                                                                                                    \
    } while (false)
