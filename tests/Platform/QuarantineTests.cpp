// The quarantine mark of a working copy: its value at a given time, and the attribute as the file system
// keeps it.

#include "Platform/Quarantine.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/xattr.h>

namespace corvane {
namespace {

using namespace std::chrono;

// A moment and the exact mark expected for it.
struct MarkCase {
    const char *name;
    system_clock::time_point at;
    const char *value;
};

class QuarantineValueTest : public testing::TestWithParam<MarkCase> {};

TEST_P(QuarantineValueTest, HoldsFlagsHexadecimalSecondsAndTheAgent)
{
    EXPECT_EQ(Quarantine::value(GetParam().at), GetParam().value);
}

// 1,700,000,000 seconds are 6553f100 in hexadecimal, and 999 ms more leave that unchanged because
// the fraction is cut off, not rounded. Ten seconds give a plain a, without padding.
INSTANTIATE_TEST_SUITE_P(
    Quarantine, QuarantineValueTest,
    testing::Values(
        MarkCase{"aMomentIn2023", system_clock::time_point(seconds(1'700'000'000)), "0081;6553f100;Corvane;"},
        MarkCase{"theFractionIsDropped", system_clock::time_point(seconds(1'700'000'000) + milliseconds(999)),
                 "0081;6553f100;Corvane;"},
        MarkCase{"noLeadingZeros", system_clock::time_point(seconds(10)), "0081;a;Corvane;"}),
    [](const testing::TestParamInfo<MarkCase> &info) { return info.param.name; });

TEST(Quarantine, TheMarkIsWrittenWithoutATerminatingZeroAndAMissingFileIsNoFailure)
{
    test::TempFolder folder;
    const std::string file = (folder / "report.pdf").string();
    std::ofstream(file) << "pdf";
    // The mark takes its time from the clock during the call, so the seconds on both sides of it
    // are noted. If the second turns in between, either value is accepted.
    const auto before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    Quarantine::markQuarantined(file);
    const auto after = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();

    char bytes[64] = {};
    const ssize_t length = ::getxattr(file.c_str(), "user.com.apple.quarantine", bytes, sizeof bytes);
    ASSERT_GT(length, 0) << "the temporary folder's file system keeps no user attributes";
    // Built from the reported length and not up to the first zero byte, so a terminating zero
    // stored with the mark would make the comparison fail.
    const std::string mark(bytes, static_cast<std::size_t>(length));
    EXPECT_TRUE(mark == Quarantine::value(system_clock::time_point(seconds(before))) ||
                mark == Quarantine::value(system_clock::time_point(seconds(after))))
        << mark;

    // Must neither throw nor create the file.
    Quarantine::markQuarantined((folder / "gone.pdf").string());
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.pdf"));
}

} // namespace
} // namespace corvane
