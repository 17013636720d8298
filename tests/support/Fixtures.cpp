#include "tests/support/Fixtures.h"

namespace corvane::test {

std::filesystem::path fixturePath(std::string_view relative)
{
    return std::filesystem::path(CORVANE_TEST_FIXTURES_DIR) / relative;
}

} // namespace corvane::test
