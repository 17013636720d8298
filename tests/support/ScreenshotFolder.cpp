/*
 * Resolves the screenshot folder from the environment on each call, creating it if needed.
 */
#include "tests/support/ScreenshotFolder.h"

#include <cstdlib>

namespace corvane::test {

std::filesystem::path screenshotFolder()
{
    const char *set = std::getenv("CORVANE_SCREENSHOT_DIR");
    const std::filesystem::path folder =
        set && *set ? std::filesystem::path(set) : std::filesystem::path(CORVANE_DEFAULT_SCREENSHOT_DIR);
    // Creation errors don't throw; savePicture() checks that the folder exists.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

} // namespace corvane::test
