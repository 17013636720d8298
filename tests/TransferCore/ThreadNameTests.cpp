/*
 * Checks how a label is shortened to a thread name and that the shortened name reaches the
 * operating system.
 */
#include "TransferCore/ThreadName.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>

namespace corvane {
namespace {

struct ThreadNameCase {
    const char *name;
    std::string label;
    std::string expected;
};

class OsThreadNameTest : public testing::TestWithParam<ThreadNameCase> {};

TEST_P(OsThreadNameTest, KeepsAtMostFifteenBytesOnACharacterBoundary)
{
    EXPECT_EQ(osThreadName(GetParam().label), GetParam().expected);
}

// The first label is exactly 15 bytes and stays whole.
INSTANTIATE_TEST_SUITE_P(
    Labels, OsThreadNameTest,
    testing::Values(ThreadNameCase{"short", "app.corvane.ftp", "app.corvane.ftp"},
                    ThreadNameCase{"long", "app.corvane.sftp.build-host", "app.corvane.sft"},
                    // "é" is two bytes starting at byte 14: keeping byte 14 alone would split it.
                    ThreadNameCase{"splitsNoCharacter", "app.corvane.tu\xC3\xA9nnel", "app.corvane.tu"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ThreadNameTest, NamesTheCallingThread)
{
    std::string seen;
    // Runs on a thread of its own so the test runner keeps its name; join() makes reading seen
    // afterwards well defined.
    std::thread([&] {
        setCurrentThreadName("corvane.resolve-deadline");
        // Fifteen bytes and the terminating zero.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        seen = buffer;
    }).join();
    EXPECT_EQ(seen, "corvane.resolve");
}

} // namespace
} // namespace corvane
