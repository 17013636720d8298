#pragma once

#include "TransferCore/KeyboardInteractive.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Answers the questions of a keyboard-interactive sign-in, usually by asking the user. Implemented by the
// application; the SSH connector calls it during a sign-in.
class KeyboardInteractiveResponder {
public:
    virtual ~KeyboardInteractiveResponder() = default;

    // One answer per prompt of `challenge`, in prompt order, or none when the user cancels. Blocks, without
    // a time limit, until the answer is there; called on the signing-in thread, never the GUI thread.
    // Should not throw; an exception counts as a cancellation.
    virtual std::optional<std::vector<std::string>>
    respond(const KeyboardInteractiveChallenge &challenge) = 0;
};

} // namespace corvane
