// The look at a database file before the stores open it, while another connection holds the file locked: a
// connection closing the file last folds its log back in under an exclusive lock, and the application that
// starts meanwhile must wait for it, not take its own good file for one it cannot open.

#include "SQLiteStore/DatabaseFileCheck.h"
#include "SQLiteStore/SQLiteHandles.h"
#include "tests/SQLiteStore/StoreTestFile.h"
#include "tests/support/Eventually.h"
#include "tests/support/ThreadStates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace corvane {
namespace {

TEST(DatabaseFileCheckTest, WaitsForAnotherConnectionsLockInsteadOfRefusingTheFile)
{
    const test::StoreTestFile file;
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    SQLiteConnectionHandle holder(raw);
    ASSERT_EQ(sqlite3_exec(holder.get(), "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(holder.get());

    std::promise<pid_t> checkerThread;
    auto checking = std::async(std::launch::async, [&] {
        checkerThread.set_value(test::currentThreadId());
        checkDatabaseFileIsOurs(file.path);
    });
    // The look has either ended already (refused) or waits for the lock, asleep between its tries.
    const pid_t checker = checkerThread.get_future().get();
    ASSERT_TRUE(test::eventually([&] {
        return checking.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
               test::sleepsOnATimer(checker);
    }));
    holder.reset();
    EXPECT_NO_THROW(checking.get());
}

} // namespace
} // namespace corvane
