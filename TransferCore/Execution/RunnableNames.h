#pragma once

// The one list of file kinds that a desktop would run or install rather than open: application bundles,
// scripts and installers of the Mac, Windows and Java programs, and Linux's launchers and package files.
// Whatever hands a file to another application (remote editing, the open command, a context menu's "Open")
// refuses these names, so a double click never starts a program that came from a server. The name alone
// decides, compared without regard to case; an execute bit is the caller's own check. Pure; any thread.

#include <array>
#include <string_view>

namespace corvane {

inline constexpr std::array<std::string_view, 22> runnableExtensions{
    // The Mac's applications, scripts, workflows, installers and disk images, and Java and Windows programs.
    "app", "command", "sh", "tool", "scpt", "scptd", "workflow", "action", "terminal", "pkg", "mpkg", "dmg",
    "jar", "bat", "exe",
    // Linux launchers, self-running programs and packages.
    "desktop", "appimage", "run", "deb", "rpm", "flatpakref", "snap"};

// Whether `name` (one path component) has one of runnableExtensions, in any case. A name without an
// extension (none after its last dot, or only a leading dot as in ".sh") is never refused by the list.
bool isRunnableName(std::string_view name);

} // namespace corvane
