#pragma once

#include <string>

namespace corvane {

// The reconciler's verdict on what an interrupted or failed file mutation did.
struct Reconciliation {
    enum class Kind {
        unresolved,   // cannot be decided; `reason` is shown to the user after the path and ": "
        confirmed,    // the mutation took effect
        notPerformed, // the mutation did not take effect
    };

    Kind kind = Kind::unresolved;
    std::string reason; // unresolved only

    static Reconciliation unresolved(std::string reason) { return {Kind::unresolved, std::move(reason)}; }
    static Reconciliation confirmed() { return {Kind::confirmed, {}}; }
    static Reconciliation notPerformed() { return {Kind::notPerformed, {}}; }

    friend bool operator==(const Reconciliation &, const Reconciliation &) = default;
};

} // namespace corvane
