#include "LocalFS/ProcessUmask.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace corvane {
namespace {

// A child inherits the mask, so the shell's `umask` must print what we read.
TEST(ProcessUmaskTest, EqualsWhatAChildShellReports)
{
    std::unique_ptr<FILE, int (*)(FILE *)> shell(popen("sh -c umask", "r"), pclose);
    ASSERT_TRUE(shell);
    char buffer[32] = {};
    ASSERT_NE(fgets(buffer, sizeof buffer, shell.get()), nullptr);
    EXPECT_EQ(processUmask(), static_cast<mode_t>(std::stoul(buffer, nullptr, 8)));
}

} // namespace
} // namespace corvane
