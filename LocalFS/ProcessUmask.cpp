/*
 * Scans the kernel's status text for the mask's line and parses its number as octal.
 */
#include "LocalFS/ProcessUmask.h"

#include <fstream>
#include <string>

namespace corvane {

mode_t processUmask()
{
    constexpr mode_t fallback = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        constexpr std::string_view key = "Umask:";
        if (line.rfind(key, 0) != 0)
            continue;
        try {
            // stoul skips the whitespace after the key; "0022" in base 8 gives 18, that is 022.
            return static_cast<mode_t>(std::stoul(line.substr(key.size()), nullptr, 8) & 0777);
        } catch (const std::exception &) {
            return fallback;
        }
    }
    return fallback;
}

} // namespace corvane
