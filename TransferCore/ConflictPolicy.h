#pragma once

#include "TransferCore/EnumText.h"

namespace corvane {

// What to do when a target name already exists; stored by case name. `ask` puts the question to the user;
// the other four are applied without asking.
enum class ConflictPolicy { ask, skip, replace, replaceIfNewer, keepBoth };

template <> struct EnumNames<ConflictPolicy> {
    static constexpr std::string_view typeName = "ConflictPolicy";
    static constexpr std::array<std::string_view, 5> names{"ask", "skip", "replace", "replaceIfNewer",
                                                           "keepBoth"};
};

// Whether one answer to a conflict question serves every later conflict of the same job.
enum class ApplyToRestOfJob : bool { no = false, yes = true };

// The user's answer to one conflict question. Not stored.
struct ConflictDecision {
    ConflictPolicy policy = ConflictPolicy::ask;
    bool applyToRestOfJob = false;

    ConflictDecision() = default;
    ConflictDecision(ConflictPolicy policy, ApplyToRestOfJob scope)
        : policy(policy), applyToRestOfJob(scope == ApplyToRestOfJob::yes)
    {}

    friend bool operator==(const ConflictDecision &, const ConflictDecision &) = default;
};

} // namespace corvane
