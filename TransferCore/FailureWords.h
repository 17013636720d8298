#pragma once

// What a person reads about a failure: its cause in plain words and, where there is one, the next step. The
// one place that turns a TransferError into words for the screen; every surface puts the server or file it
// concerns in front ("<name>: <words>").
//
// A message that carries a protocol code is a library's or the system's own text ("Timed out waiting on
// socket", "File exists"): these words stand in its place on the screen, and the message goes to the log
// (logFailure). A message without a code is a sentence of our own, already written for a person, and is
// kept. A finer cause a back-end found (FailureCause) comes before the category and the code.

#include "TransferCore/TransferError.h"

#include <string>
#include <string_view>

namespace corvane {

// One or two sentences, the first in lower case so that it follows "<name>: ", the last ending in a full
// stop. Pure; any thread.
std::string failureWords(const TransferError &error);

// Writes "<subject>: <message> (<category>, <code>)" to the system log when the words stand in for the
// message, so that the library's text is kept where it helps someone look into it. Any thread.
void logFailure(std::string_view subject, const TransferError &error);

// "<subject>: <words>", the line a person reads, with the library's text logged (logFailure). Any thread.
std::string shownFailure(std::string_view subject, const TransferError &error);

// Whether failureWords keeps the error's own message.
bool keepsOwnMessage(const TransferError &error);

} // namespace corvane
