/*
 * Starts libssh2 under std::call_once; a failed start throws, which leaves the flag unset, so the
 * next caller tries again.
 */
#include "SFTPAdapter/Libssh2Library.h"

#include <mutex>
#include <stdexcept>

#include <libssh2.h>

namespace corvane {

void ensureLibssh2Initialized()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (libssh2_init(0) != 0)
            throw std::runtime_error("libssh2 could not be initialized");
    });
}

} // namespace corvane
