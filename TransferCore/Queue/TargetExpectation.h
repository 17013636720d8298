#pragma once

// What a copy expects to find at its target, for a replace that must not overwrite a file that changed since
// the copy was planned (a synchronisation line, the send-back of a file edited elsewhere).
//
// `unchecked` guards nothing: the copy runs under its job's policy. `absent` expects no file there, so any
// file found is a change. A snapshot expects that file: the one found is the expected one when the sizes are
// equal and the modification dates lie within two seconds of each other; a size or date missing on either
// side counts as a change.

#include "TransferCore/SourceSnapshot.h"
#include "TransferCore/StoredDate.h"

#include <cstdint>
#include <optional>

namespace corvane {

class TargetExpectation {
public:
    enum class Kind { unchecked, absent, matching };

    // The tolerance between the expected and the found modification date.
    static constexpr auto dateTolerance = std::chrono::seconds(2);

    TargetExpectation() = default;
    static TargetExpectation unchecked() { return {}; }
    static TargetExpectation absent() { return TargetExpectation(Kind::absent, std::nullopt); }
    static TargetExpectation matching(SourceSnapshot snapshot)
    {
        return TargetExpectation(Kind::matching, std::move(snapshot));
    }

    Kind kind() const { return kind_; }
    bool isGuarded() const { return kind_ != Kind::unchecked; }
    const std::optional<SourceSnapshot> &snapshot() const { return snapshot_; }

    // Whether the file found at the target, of `size` and modified at `modifiedAt`, may be replaced.
    // Always true when unchecked.
    bool admits(std::optional<std::int64_t> size, std::optional<Date> modifiedAt) const;

    friend bool operator==(const TargetExpectation &, const TargetExpectation &) = default;

private:
    TargetExpectation(Kind kind, std::optional<SourceSnapshot> snapshot)
        : kind_(kind), snapshot_(std::move(snapshot))
    {}

    Kind kind_ = Kind::unchecked;
    std::optional<SourceSnapshot> snapshot_;
};

} // namespace corvane
