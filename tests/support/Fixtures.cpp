/*
 * Reads test data from the folder fixed at compile time by CORVANE_TEST_FIXTURES_DIR.
 */
#include "tests/support/Fixtures.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace corvane::test {

std::filesystem::path fixturePath(std::string_view relative)
{
    // An absolute path given as relative would replace the base folder, as operator/ does.
    return std::filesystem::path(CORVANE_TEST_FIXTURES_DIR) / relative;
}

std::string readFixture(std::string_view relative)
{
    std::ifstream in(fixturePath(relative), std::ios::binary);
    if (!in)
        throw std::runtime_error("missing fixture " + std::string(relative));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace corvane::test
