/*
 * Hands categorised messages to syslog(3), with the log opened by the first call.
 */
#include "TransferCore/SystemLog.h"

#include <mutex>
#include <string>
#include <syslog.h>

namespace corvane::SystemLog {

void write(Level level, std::string_view category, std::string_view message)
{
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("app.corvane", LOG_PID, LOG_USER); });
    const int priority = level == Level::critical ? LOG_CRIT : level == Level::error ? LOG_ERR : LOG_INFO;
    // The copy supplies the terminating null that %s needs and a string_view may lack.
    const std::string line = "[" + std::string(category) + "] " + std::string(message);
    ::syslog(priority, "%s", line.c_str());
}

} // namespace corvane::SystemLog
