/*
 * Runs the install script on a small shell script that plays the application binary, then checks
 * the desktop entry it writes. The binary's tab-separated lines of id, name and description become
 * one action per server. The finished entry and the one kept in the source tree must both pass
 * desktop-file-validate.
 */
#include "tests/Corvane/App/AppTestSupport.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::readFile;
using test::runCommand;

// The run command's install step, with a stand-in binary that lists two saved servers.
TEST(DesktopEntryTest, InstalledEntryRunsTheBinaryOffersEachServerAndValidates)
{
    test::TempFolder folder;
    // Sends the script's output into the temporary folder instead of the user's own data folder.
    test::EnvironmentOverride data("XDG_DATA_HOME", (folder / "data").string());
    const std::filesystem::path binary = folder / "bin" / "corvane";
    test::writeFile(binary,
                    "#!/bin/sh\n"
                    "printf '0F5A6C1E-2B7D-4C3A-9E8F-1A2B3C4D5E6F\\tBuild box\\tSFTP \\302\\267 b\\n'\n"
                    "printf '11111111-2222-4333-8444-555555555555\\tWeb\\\\prod\\tFTP (not encrypted) "
                    "\\302\\267 w\\n'\n");
    std::filesystem::permissions(binary, std::filesystem::perms(0755));
    const std::filesystem::path script = test::fixturePath("../../scripts/install-desktop-entry.sh");
    ASSERT_EQ(runCommand({"bash", script.string(), binary.string()}).exitCode, 0);

    const std::filesystem::path entry = folder / "data" / "applications" / "corvane.desktop";
    const std::string text = readFile(entry);
    // The newlines at both ends pin a whole line, so extra text before or after it would fail.
    EXPECT_NE(text.find("\nExec=\"" + binary.string() + "\" %F\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=system-file-manager\n"), std::string::npos);
    EXPECT_NE(text.find("\nActions=send-0F5A6C1E-2B7D-4C3A-9E8F-1A2B3C4D5E6F;"
                        "send-11111111-2222-4333-8444-555555555555;\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nName=Send Files to Build box\nExec=\"" + binary.string() +
                        "\" send-to-server 0F5A6C1E-2B7D-4C3A-9E8F-1A2B3C4D5E6F %F\n"),
              std::string::npos);
    // The binary prints Web\prod with one backslash, and the entry must hold two, because a
    // backslash is an escape character in desktop files.
    EXPECT_NE(text.find("\nName=Send Files to Web\\\\prod\n"), std::string::npos) << text;
    const test::CommandOutput validated = runCommand({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.exitCode, 0);
    EXPECT_EQ(validated.standardOutput, "");
    EXPECT_EQ(runCommand({"desktop-file-validate",
                          test::fixturePath("../../Corvane/Desktop/corvane.desktop").string()})
                  .exitCode,
              0);
}

} // namespace
} // namespace corvane
