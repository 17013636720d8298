#pragma once

// The quarantine mark of a local working copy of a server file, given right before another application opens
// it. The value has the four fields of the quarantine record other systems read: flags "0081", the time as
// lower-case hexadecimal seconds since 1970, the agent "Corvane" and an empty event identifier. Linux has no
// gate that reads it (what protects the user there is that runnable files are never handed to the desktop
// opener), so it is written best-effort as a user extended attribute, and a file system without them, or a
// file that is gone, changes nothing.

#include <chrono>
#include <string>

namespace corvane::Quarantine {

// The extended attribute that holds the mark.
inline constexpr const char *attributeName = "user.com.apple.quarantine";

// "0081;<seconds since 1970 in lower-case hexadecimal, fraction dropped>;Corvane;".
std::string value(std::chrono::system_clock::time_point now);

// Writes the mark of this moment on the file at `path` (not following a final symbolic link); the result is
// ignored. Blocks on the disk briefly: off the GUI thread.
void markQuarantined(const std::string &path);

} // namespace corvane::Quarantine
