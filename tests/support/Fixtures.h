#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::test {

// A file or folder under tests/fixtures/ of the source tree, e.g. fixturePath("profiles/sites.xml").
std::filesystem::path fixturePath(std::string_view relative);

} // namespace corvane::test
