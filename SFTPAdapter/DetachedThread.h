#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace corvane {

// Starts `body` on a new detached thread and returns at once. A non-empty `label` names the thread (its
// first 15 bytes, as Linux allows); `stackBytes` 0 keeps the system's default stack size. Anything `body`
// throws ends there: exceptions never cross threads. Throws std::system_error when no thread can be made.
void startDetachedThread(const std::string &label, std::size_t stackBytes, std::function<void()> body);

} // namespace corvane
