#pragma once

// A failure that the code goes on after by design (a best-effort store write, a courtesy step, a close with
// nobody to report to) is never dropped in silence: it is counted for the process and written to the system
// log through syslog(3), identifier "app.corvane", at LOG_WARNING, as "[<category>] <context>: <what>".
// Safe from any thread; never throws; may block briefly on the log socket, so never call it with a lock
// held.

#include <cstdint>
#include <string_view>

namespace corvane {

// Counts and writes one failure described by `what`.
void logIgnoredFailure(std::string_view category, std::string_view context, std::string_view what) noexcept;

// The same for the exception being handled; call it only inside a catch block.
void logCurrentFailure(std::string_view category, std::string_view context) noexcept;

// The failures counted so far in this process.
std::int64_t ignoredFailureCount() noexcept;

} // namespace corvane
