#pragma once

// What the session coordinator answers: a result, a question for the user, or a failure. Errors never
// escape the coordinator's connect-style operations; they come back inside these values.

#include "TransferCore/FileService.h"
#include "TransferCore/InteractionRequest.h"
#include "TransferCore/Sessions/InteractiveShell.h"
#include "TransferCore/TransferError.h"

#include <memory>
#include <variant>

namespace corvane {

namespace outcome {

// Signed in; the SFTP or SCP file service is ready.
struct Connected {
    std::shared_ptr<FileService> service;
};

// The user must answer `request` before the caller tries again.
struct NeedsInteraction {
    InteractionRequest request;
};

// The attempt is over.
struct Failed {
    TransferError error;
};

// The tunnel to the next hop is open and held by the connector.
struct TunnelReady {};

// The terminal session is open.
struct ShellOpened {
    std::shared_ptr<InteractiveShell> shell;
};

} // namespace outcome

using SessionOutcome = std::variant<outcome::Connected, outcome::NeedsInteraction, outcome::Failed>;
using TunnelOutcome = std::variant<outcome::NeedsInteraction, outcome::Failed, outcome::TunnelReady>;
using ShellOutcome = std::variant<outcome::ShellOpened, outcome::NeedsInteraction, outcome::Failed>;

} // namespace corvane
