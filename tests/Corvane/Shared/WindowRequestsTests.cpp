/*
 * Checks how WindowRequests reports what is asked of the window. Flags signal only when their
 * value changes, while requests are counters that grow and signal on every call, so asking twice
 * is noticed twice. The test reads the signals in batches and compares both their order and their
 * number.
 */
#include "Corvane/Shared/WindowRequests.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

namespace corvane {
namespace {

using Field = WindowRequests::Field;

TEST(WindowRequestsTest, NewConnectionRaisesTheFlagOnceAndTheShowRequestEveryTime)
{
    WindowRequests requests;
    QSignalSpy changes(&requests, &WindowRequests::changed);
    // Clears the spy after reading it, so each check sees only the signals sent since the previous
    // one.
    const auto fields = [&] {
        std::vector<Field> seen;
        for (const auto &arguments : changes)
            seen.push_back(arguments.at(0).value<Field>());
        changes.clear();
        return seen;
    };

    requests.requestNewConnection();
    EXPECT_EQ(fields(), (std::vector<Field>{Field::pendingNewConnection, Field::sidebarShowRequest}));
    // Again before the sidebar has taken the flag: only the request grows.
    requests.requestNewConnection();
    EXPECT_EQ(fields(), (std::vector<Field>{Field::sidebarShowRequest}));
    EXPECT_TRUE(requests.pendingNewConnection());
    EXPECT_EQ(requests.sidebarShowRequest(), 2);

    requests.setPendingNewConnection(false);
    requests.setPendingNewConnection(false);
    requests.requestSidebarToggle();
    requests.requestSidebarToggle();
    // The flag was lowered twice but signals once; both toggles signal.
    EXPECT_EQ(fields(), (std::vector<Field>{Field::pendingNewConnection, Field::sidebarToggleRequest,
                                            Field::sidebarToggleRequest}));
    EXPECT_EQ(requests.sidebarToggleRequest(), 2);
    // Toggle requests have a counter of their own, so this one still stands at 2.
    EXPECT_EQ(requests.sidebarShowRequest(), 2);

    requests.setIsNamingTabSet(true);
    requests.setIsNamingTabSet(true);
    EXPECT_EQ(fields(), (std::vector<Field>{Field::isNamingTabSet}));
}

} // namespace
} // namespace corvane
