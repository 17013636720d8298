#pragma once

// The system log (syslog(3), kept by the journal). Every line Corvane writes there carries the identifier
// "app.corvane" and starts with its category in brackets: "[<category>] <message>".

#include <string_view>

namespace corvane::SystemLog {

enum class Level {
    critical, // LOG_CRIT: a broken internal rule
    error,    // LOG_ERR: an operation failed and the user's data may not be where they expect it
    info,     // LOG_INFO: what a decision was based on, for whoever looks into it later
};

// Writes "[<category>] <message>" at `level`. Opens the log with the identifier "app.corvane" on first use.
// Safe from any thread; may block briefly on the log socket, so never call it with a lock held.
void write(Level level, std::string_view category, std::string_view message);

} // namespace corvane::SystemLog
