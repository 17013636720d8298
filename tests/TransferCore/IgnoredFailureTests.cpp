// A failure the code goes on after is counted, whatever was thrown.

#include "TransferCore/IgnoredFailure.h"

#include "TransferCore/TransferError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvane {
namespace {

TEST(IgnoredFailureTest, EveryKindOfExceptionIsCounted)
{
    // The counter may already have moved before this test, so only the difference is checked.
    const std::int64_t before = ignoredFailureCount();
    for (int kind = 0; kind < 3; ++kind) {
        try {
            if (kind == 0)
                throw std::runtime_error("disk full");
            if (kind == 1)
                throw TransferError::cancelled();
            throw 42;
        } catch (...) {
            // Takes no exception argument, so it has to be called inside the handler, while the
            // exception is still the current one.
            logCurrentFailure("IgnoredFailureTest", "a deliberate failure");
        }
    }
    // A failure described in words counts too: three thrown and this one make four.
    logIgnoredFailure("IgnoredFailureTest", "a described failure", "no exception");
    EXPECT_EQ(ignoredFailureCount() - before, 4);
}

} // namespace
} // namespace corvane
