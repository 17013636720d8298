// Tear-downs of connections at process exit, in a process of their own.

#include "tests/SFTPAdapter/ChildProcess.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

TEST(BackgroundTeardownTest, ATearDownAskedForAsTheProcessExitsRunsToItsEnd)
{
    ChildProcess child({CORVANE_TEARDOWN_AT_EXIT_CHILD});
    EXPECT_EQ(child.readLine(), "torn down");
}

} // namespace
} // namespace corvane::test
