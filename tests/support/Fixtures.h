#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::test {

// A file or folder under tests/fixtures/ of the source tree, e.g. fixturePath("profiles/sites.xml").
std::filesystem::path fixturePath(std::string_view relative);

// The bytes of a fixture file. Throws std::runtime_error when it cannot be read.
std::string readFixture(std::string_view relative);

} // namespace corvane::test
