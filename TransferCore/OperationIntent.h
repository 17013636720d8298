#pragma once

// The journal record of one file mutation a transfer is about to make. The executor stores it before it
// attempts the mutation and again when the outcome is known, so a mutation cut off by a crash or a dropped
// connection leaves a record of what was attempted; the reconciler later decides from what is found whether
// it took effect. An intent names paths only, never an item: readers relate the two by comparing paths.
// Only `state` changes after an intent is made.

#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "TransferCore/EnumText.h"
#include "TransferCore/Location.h"
#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/Uuid.h"

namespace corvane {

struct OperationIntent {
    // Paths are plain texts exactly as passed to the file service. Two paths are equal when their composed
    // (NFC) forms are; nothing else is folded (letter case, trailing and repeated slashes all count).
    struct Rename {
        std::string from;
        std::string to;
        bool operator==(const Rename &other) const;
    };
    struct Delete {
        std::string path;
        bool operator==(const Delete &other) const;
    };
    // Puts the finished partial file in place as the target (a rename, or a one-step replacement).
    struct FinalizeUpload {
        std::string partial;
        std::string target;
        bool operator==(const FinalizeUpload &other) const;
    };
    using Mutation = std::variant<Rename, Delete, FinalizeUpload>;

    enum class State {
        planned,      // recorded; not started
        inFlight,     // may have been started; outcome unknown
        confirmed,    // known to have taken effect
        notPerformed, // known not to have taken effect
        unresolved,   // could not be decided; a person has to look
    };

    Uuid id;
    Mutation mutation;
    std::optional<SourceSnapshot> expected;  // what the mutated path is expected to look like
    std::optional<SourceSnapshot> replacing; // finalizeUpload only: the file that stood at the target before
    State state = State::planned;
    // Where the paths live; none for an intent stored before locations were recorded.
    std::optional<Location> location = std::nullopt;

    // planned and inFlight: every reader of the journal treats them alike.
    bool isOpen() const { return state == State::planned || state == State::inFlight; }

    friend bool operator==(const OperationIntent &, const OperationIntent &) = default;
};

template <> struct EnumNames<OperationIntent::State> {
    static constexpr std::string_view typeName = "OperationIntent.State";
    static constexpr std::array<std::string_view, 5> names{"planned", "inFlight", "confirmed", "notPerformed",
                                                           "unresolved"};
};

// A mutation is an object with exactly one key naming its case ("rename", "delete", "finalizeUpload") whose
// value holds the case's paths under their names ("from"/"to", "path", "partial"/"target"). Decoding ignores
// keys that name no case; when not exactly one key names a case it throws DecodingError "Invalid number of
// keys found, expected one.". A missing path fails; other keys inside the case's object are ignored.
void to_json(nlohmann::json &json, const OperationIntent::Mutation &mutation);
void from_json(const nlohmann::json &json, OperationIntent::Mutation &mutation);

// The stored mutation text with the location beside the mutation's case, as a member "location":
// {"finalizeUpload":{"partial":…,"target":…},"location":{"thisMachine":{}}}. A reader of the mutation alone
// counts only members named after a case, so it reads this text as the bare mutation.
nlohmann::json locatedMutation(const OperationIntent::Mutation &mutation, const Location &location);

// The location stored beside a mutation; none in a text written without one. Throws DecodingError for a
// "location" member of the wrong shape.
std::optional<Location> storedLocation(const nlohmann::json &mutationText);

} // namespace corvane
