/*
 * Formatting and writing are separate steps: message only builds a string, and write hands
 * whatever text it is given to SystemLog at critical level.
 */
#include "TransferCore/Queue/IllegalTransitionLog.h"

#include "TransferCore/SystemLog.h"

namespace corvane::IllegalTransitionLog {

std::string message(TransferState from, TransferState to)
{
    return "transfer state moved " + std::string(toString(from)) + " -> " + std::string(toString(to)) +
           ", which the transition table does not allow";
}

void write(const std::string &message)
{
    SystemLog::write(SystemLog::Level::critical, "TransferQueue", message);
}

} // namespace corvane::IllegalTransitionLog
