#pragma once

#include <filesystem>
#include <string>

namespace corvane::test {

// Writes `bytes` to the file at `path`, replacing it, after making the folders above it that are missing.
// Where those folders cannot be made or the file cannot be opened (a locked folder, a folder in the file's
// place), nothing is written and nothing is raised: tests that lock folders check the effect themselves.
void writeFile(const std::filesystem::path &path, const std::string &bytes);

// The bytes of the file at `path`; empty when it cannot be read.
std::string readFile(const std::filesystem::path &path);

} // namespace corvane::test
