#pragma once

#include "TransferCore/KeyboardInteractive.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Answers the questions of a keyboard-interactive sign-in, from answers the user gave. Implemented by the
// application; the SSH connector calls it during a sign-in.
class KeyboardInteractiveResponder {
public:
    virtual ~KeyboardInteractiveResponder() = default;

    // One answer per prompt of `challenge`, in prompt order, or none, which cancels the sign-in. Called on
    // the signing-in thread, never the GUI thread, inside the library's sign-in call: it should answer from
    // what it knows and not wait for a person (the application ends the attempt, asks, and signs in
    // again). Should not throw; an exception counts as a cancellation.
    virtual std::optional<std::vector<std::string>>
    respond(const KeyboardInteractiveChallenge &challenge) = 0;
};

} // namespace corvane
