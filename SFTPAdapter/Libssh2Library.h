#pragma once

namespace corvane {

// libssh2's process-wide set-up (libssh2_init) runs once, before the first session, from whichever thread
// asks first; libssh2_exit is left to process exit, since sessions may outlive any one owner.
// Throws std::runtime_error when the library cannot start.
void ensureLibssh2Initialized();

} // namespace corvane
