#pragma once

// A database file in a fresh temporary folder, migrated by a state store as the application opens it.

#include <filesystem>

#include "SQLiteStore/SQLiteStateStore.h"
#include "tests/support/TempFolder.h"

namespace corvane::test {

struct StoreTestFile {
    StoreTestFile() { SQLiteStateStore migrating(path); }

    TempFolder folder;
    std::filesystem::path path = folder / "corvane.sqlite";
};

inline Date dateAt(std::int64_t microsecondsSince1970)
{
    return Date(std::chrono::microseconds(microsecondsSince1970));
}

} // namespace corvane::test
