#pragma once

// The stall log: one line per main-thread stall, "stall <milliseconds> ms at <ISO 8601 time in UTC>",
// appended to the file named by CORVANE_STALL_LOG. Safe on any thread; it touches nothing but the file.

#include "TransferCore/Diagnostics/MainThreadWatchdog.h"

#include <optional>
#include <string>

namespace corvane {

// The value of CORVANE_STALL_LOG, or none when it is not set.
std::optional<std::string> stallLogPathFromEnvironment();

// The line written for `stall`, line feed included.
std::string stallLine(const MainThreadWatchdog::Stall &stall);

// Appends stallLine(stall) to the file at `path`, creating it when missing; nothing without a path. Every
// error is ignored: the file is opened for appending only, so a file that cannot be opened is never replaced.
void appendStallLine(const MainThreadWatchdog::Stall &stall, const std::optional<std::string> &path);

} // namespace corvane
