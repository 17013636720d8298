#pragma once

// What the assistant is told about a failed queue item when the user asks why it failed, and the cleaning of
// the explanation it writes back. Pure; any thread.

#include "TransferCore/TransferOperation.h"
#include "TransferCore/TransferState.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct FailureReport {
    std::string operation = {}; // what the item was doing, in words
    std::string state = {};     // the item's state, by its case name
    std::string detail = {};    // the failure shown in the queue; empty when there is none
    std::optional<std::string> protocolName = std::nullopt;

    friend bool operator==(const FailureReport &, const FailureReport &) = default;

    // The report of a queue row: the operation by its case name ("delete at the destination" for a removal
    // there), the state by its case name, the row's detail line, no protocol.
    static FailureReport forItem(TransferOperation operation, TransferState state, std::string detail);

    // The model's explanation fit to show: control characters other than the line feed removed, trimmed,
    // none when nothing is left, and cut to 800 characters followed by "…" when longer.
    static std::optional<std::string> clippedText(std::string_view text);
};

} // namespace corvane
