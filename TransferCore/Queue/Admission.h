#pragma once

#include "TransferCore/Uuid.h"

#include <optional>

namespace corvane {

// Why a transfer scheduler refused to admit an operation now.
struct AdmissionRefusal {
    enum class Kind {
        targetBusy,           // a held slot writes to the same target path; `holder` holds it
        globalLimitReached,   // the transfer lane is full over all endpoints
        endpointLimitReached, // the endpoint's place in the lane is full
        alreadyRunning,       // the operation already holds a slot
    };

    Kind kind = Kind::alreadyRunning;
    Uuid holder; // targetBusy only

    static AdmissionRefusal targetBusy(Uuid holder) { return {Kind::targetBusy, holder}; }
    static AdmissionRefusal globalLimitReached() { return {Kind::globalLimitReached, {}}; }
    static AdmissionRefusal endpointLimitReached() { return {Kind::endpointLimitReached, {}}; }
    static AdmissionRefusal alreadyRunning() { return {Kind::alreadyRunning, {}}; }

    friend bool operator==(const AdmissionRefusal &, const AdmissionRefusal &) = default;
};

// The answer to one admission request: admitted, or refused with the reason.
struct Admission {
    std::optional<AdmissionRefusal> refusal; // none: admitted

    static Admission admitted() { return {}; }
    static Admission refused(AdmissionRefusal reason) { return {reason}; }
    bool isAdmitted() const { return !refusal.has_value(); }

    friend bool operator==(const Admission &, const Admission &) = default;
};

} // namespace corvane
