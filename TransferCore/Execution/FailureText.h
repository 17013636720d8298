#pragma once

#include <exception>
#include <string>

namespace corvane {

// The description of a failure shown to the user: a TransferError's words for a person (FailureWords.h, the
// library's text logged), another error's own message (what()), or "an unknown failure" for an exception
// that carries none. Any thread.
std::string failureText(const std::exception_ptr &failure);

} // namespace corvane
