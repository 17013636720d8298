#pragma once

#include "TransferCore/InteractionRequest.h"

#include <optional>
#include <string>

namespace corvane {

// What a transfer does about whatever already stands at its target path.
struct ConflictOutcome {
    enum class Kind {
        renameTo, // write under `text`, another name in the same folder, so that both files remain
        ask,      // the user decides; `request` is always a resolveConflict question
        refuse,   // do not write; `text` is the reason shown to the user
        proceed,  // go ahead: replace the file, or use the existing folder
        skip,     // leave the target alone and count the item as skipped
    };

    Kind kind = Kind::proceed;
    std::string text;                          // renameTo: the free name; refuse: the reason
    std::optional<InteractionRequest> request; // ask only

    static ConflictOutcome renameTo(std::string name) { return {Kind::renameTo, std::move(name), {}}; }
    static ConflictOutcome ask(interaction::ResolveConflict question) { return {Kind::ask, {}, question}; }
    static ConflictOutcome refuse(std::string reason) { return {Kind::refuse, std::move(reason), {}}; }
    static ConflictOutcome proceed() { return {Kind::proceed, {}, {}}; }
    static ConflictOutcome skip() { return {Kind::skip, {}, {}}; }

    // Same case and equal payloads; texts are equal when canonically equivalent.
    friend bool operator==(const ConflictOutcome &lhs, const ConflictOutcome &rhs);
};

} // namespace corvane
