#pragma once

#include "tests/support/Files.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {

// Runs `argv` inside `folder` and fails the calling test when it does not exit with 0.
void runIn(const std::filesystem::path &folder, const std::vector<std::string> &argv);

// Every file and folder below `root` by relative path ("a/b.txt", folders with a trailing "/"), with each
// file's contents; for comparing two extracted trees.
std::vector<std::pair<std::string, std::string>> treeContents(const std::filesystem::path &root);

// `size` bytes of noise, the same for the same seed.
std::string randomBytes(std::size_t size, unsigned seed);

// The archive of one case of tests/fixtures/archives/craft-zip.py, written into `folder` as "<case>.zip";
// its path.
std::string craftedZip(const std::filesystem::path &folder, const std::string &caseName);

// What the standard tool prints for the file at `path`: `sha256sum` for "sha256", `md5sum` for "md5", and
// Python's zlib.crc32 as eight upper-case digits for "crc32".
std::string toolDigest(const std::string &algorithm, const std::string &path);

// A small tree with the names archives find hard: spaces, precomposed and non-Latin UTF-8, a hidden file, an
// empty file and an empty folder, compressible text and incompressible bytes.
void makeSampleTree(const std::filesystem::path &root);

} // namespace corvane::test
