#include "TransferCore/Queue/IllegalTransitionLog.h"

#include <mutex>
#include <syslog.h>

namespace corvane::IllegalTransitionLog {

std::string message(TransferState from, TransferState to)
{
    return "transfer state moved " + std::string(toString(from)) + " -> " + std::string(toString(to)) +
           ", which the transition table does not allow";
}

void write(const std::string &message)
{
    static std::once_flag opened;
    std::call_once(opened, [] { ::openlog("app.corvane", LOG_PID, LOG_USER); });
    ::syslog(LOG_CRIT, "[TransferQueue] %s", message.c_str());
}

} // namespace corvane::IllegalTransitionLog
