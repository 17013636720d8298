#pragma once

#include <optional>

#include "TransferCore/Endpoint.h"
#include "TransferCore/TrustRecord.h"

namespace corvane {

// Remembers, per server address, the host key the user accepted permanently. Keys accepted for one run only
// never reach it. Calls block on the store's I/O; call them off the GUI thread. Failures are thrown as the
// implementation's error (a std::exception).
class TrustStore {
public:
    virtual ~TrustStore() = default;

    // The record saved for exactly this host, port and protocol, or none. The record carries `endpoint` as
    // given.
    virtual std::optional<TrustRecord> trustRecord(const Endpoint &endpoint) = 0;
    // Saves the record, replacing the one of the same address.
    virtual void saveTrustRecord(const TrustRecord &record) = 0;
};

} // namespace corvane
