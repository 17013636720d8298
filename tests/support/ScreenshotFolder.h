#pragma once

#include <filesystem>

namespace corvane::test {

// The folder screenshots are saved in: $CORVANE_SCREENSHOT_DIR, or build/screenshots when it is not set.
// Created when missing.
std::filesystem::path screenshotFolder();

} // namespace corvane::test
