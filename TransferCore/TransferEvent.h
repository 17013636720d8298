#pragma once

// What a running transfer operation reports, always tagged with the operation's identifier.

#include "TransferCore/InteractionRequest.h"
#include "TransferCore/TransferState.h"
#include "TransferCore/Uuid.h"
#include "TransferCore/VerificationLevel.h"

#include <cstdint>
#include <optional>
#include <variant>

namespace corvane {

namespace transferevent {

// The item moved between two states.
struct StateChanged {
    Uuid operationID;
    TransferState from = TransferState::queued;
    TransferState to = TransferState::queued;
    friend bool operator==(const StateChanged &, const StateChanged &) = default;
};

// `bytesConfirmed` bytes are confirmed written at the destination; `totalBytes` is the size when known.
struct Progress {
    Uuid operationID;
    std::int64_t bytesConfirmed = 0;
    std::optional<std::int64_t> totalBytes;
    friend bool operator==(const Progress &, const Progress &) = default;
};

// The operation waits for the answer to `request`.
struct InteractionRequired {
    Uuid operationID;
    InteractionRequest request;
    friend bool operator==(const InteractionRequired &, const InteractionRequired &) = default;
};

// The operation ended successfully with `verification` reached.
struct Finished {
    Uuid operationID;
    VerificationLevel verification = VerificationLevel::unverified;
    friend bool operator==(const Finished &, const Finished &) = default;
};

// Every byte of the operation's file has been handed to the destination: what is left (making them durable,
// checking them and moving them into place) waits on the destination, not on the data's path. The scheduler
// may let another transfer start meanwhile.
struct DataWritten {
    Uuid operationID;
    Uuid jobID; // the job of the operation's item
    friend bool operator==(const DataWritten &, const DataWritten &) = default;
};

} // namespace transferevent

using TransferEvent =
    std::variant<transferevent::StateChanged, transferevent::Progress, transferevent::InteractionRequired,
                 transferevent::Finished, transferevent::DataWritten>;

// The operation an event is about.
inline const Uuid &operationID(const TransferEvent &event)
{
    return std::visit([](const auto &payload) -> const Uuid & { return payload.operationID; }, event);
}

// The receiver of TransferEvents. The transfer executor holds an optional one; the application builds every
// executor without one, so nothing implements this yet.
class EventSink {
public:
    virtual ~EventSink() = default;

    // Takes one event. May be called from any thread; must not block for long.
    virtual void receive(const TransferEvent &event) = 0;
};

} // namespace corvane
