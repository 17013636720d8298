#pragma once

// Whether a name is free before something is given it, asked so that nothing is ever overwritten on a guess:
// only an answer that the path does not exist makes it free. A path that exists is taken, and any other
// failure of the question (no connection, no permission to look, a server that cannot answer) leaves it
// unknown, which callers treat as a refusal. Some back-ends replace silently on rename (FTP's RNTO), so this
// is asked on every back-end, not only where the rename itself would refuse.

#include "TransferCore/FileService.h"

#include <stop_token>
#include <string>

namespace corvane::NameAvailability {

struct Answer {
    enum class Kind {
        free,    // the back-end said nothing is there
        taken,   // something is there
        unknown, // the question failed otherwise: `failure` is its text
    };

    Kind kind = Kind::unknown;
    std::string failure;

    friend bool operator==(const Answer &, const Answer &) = default;
};

// Asks `service` for `path` with stat. Blocks; any thread but the GUI's.
Answer check(FileService &service, const std::string &path, std::stop_token stop);

} // namespace corvane::NameAvailability
