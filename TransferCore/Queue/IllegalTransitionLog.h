#pragma once

// The system-log record of a state change that the transition table does not allow. The change itself is
// applied and counted by the queue; this only writes it down, at the highest level, through syslog(3) with
// the identifier "app.corvane" (the journal keeps it), tagged with the category "TransferQueue".

#include "TransferCore/TransferState.h"

#include <string>

namespace corvane::IllegalTransitionLog {

// "transfer state moved <from> -> <to>, which the transition table does not allow", with the states' stored
// names. Pure.
std::string message(TransferState from, TransferState to);

// Writes "[TransferQueue] " and `message` to the system log at LOG_CRIT. Opens the log with the identifier
// "app.corvane" on first use. May block briefly on the log socket: never call it with a lock held.
void write(const std::string &message);

} // namespace corvane::IllegalTransitionLog
