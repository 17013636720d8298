/*
 * Reads and writes whole files in binary mode, so the bytes pass unchanged.
 */
#include "tests/support/Files.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace corvane::test {

void writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    // A bare file name has an empty parent path; that error is dropped too.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace corvane::test
