#include "TransferCore/Execution/RunnableNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvane {
namespace {

struct RunnableCase {
    const char *label;
    std::string name;
    bool refused;
};

class RunnableNamesTest : public testing::TestWithParam<RunnableCase> {};

TEST_P(RunnableNamesTest, RefusesByTheLastExtensionInAnyCase)
{
    EXPECT_EQ(isRunnableName(GetParam().name), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(Names, RunnableNamesTest,
                         testing::Values(RunnableCase{"shellScriptUpperCase", "deploy.SH", true},
                                         RunnableCase{"macApplication", "Tool.app", true},
                                         RunnableCase{"windowsProgram", "setup.Exe", true},
                                         RunnableCase{"javaArchive", "server.jar", true},
                                         RunnableCase{"desktopLauncher", "evil.desktop", true},
                                         RunnableCase{"appImageMixedCase", "Editor-x86_64.AppImage", true},
                                         RunnableCase{"selfRunningInstaller", "driver.run", true},
                                         RunnableCase{"debianPackage", "tool_1.0_amd64.deb", true},
                                         RunnableCase{"rpmPackage", "tool.rpm", true},
                                         RunnableCase{"flatpakReference", "app.flatpakref", true},
                                         RunnableCase{"snapPackage", "app.snap", true},
                                         RunnableCase{"lastExtensionCounts", "notes.sh.txt", false},
                                         RunnableCase{"runnableUnderATextExtension", "install.txt.sh", true},
                                         RunnableCase{"noExtension", "install", false},
                                         RunnableCase{"dotFileIsNoExtension", ".sh", false},
                                         RunnableCase{"trailingDot", "deploy.sh.", false},
                                         RunnableCase{"extensionIsOnlyAPrefix", "notes.shell", false},
                                         RunnableCase{"document", "report.pdf", false},
                                         RunnableCase{"emptyName", "", false}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(RunnableNames, HoldsEveryExtensionOnceInLowerCase)
{
    for (std::string_view extension : runnableExtensions) {
        EXPECT_TRUE(isRunnableName("file." + std::string(extension))) << extension;
        EXPECT_EQ(std::ranges::count(runnableExtensions, extension), 1) << extension;
    }
}

} // namespace
} // namespace corvane
