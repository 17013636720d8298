#pragma once

// What every import must hold whatever the input: no imported profile carries a secret reference or a consent
// the file cannot give. A broken rule aborts, so the fuzzer reports it as a crash.

#include "TransferCore/Profiles/ConnectionProfile.h"

#include <cstdlib>
#include <vector>

namespace corvane::fuzz {

inline void requireNothingGranted(const std::vector<ConnectionProfile> &profiles)
{
    for (const ConnectionProfile &profile : profiles) {
        if (profile.credentialRef || profile.acknowledgedUnencrypted || profile.allowsRemoteCommands ||
            profile.localPath || profile.groupID || profile.caBundlePath)
            std::abort();
    }
}

} // namespace corvane::fuzz
