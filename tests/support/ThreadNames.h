#pragma once

#include <string>
#include <vector>

namespace corvane::test {

// The names of this process's threads as the OS keeps them (at most 15 bytes each).
std::vector<std::string> threadNames();

} // namespace corvane::test
