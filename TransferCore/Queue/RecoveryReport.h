#pragma once

#include "TransferCore/Execution/Reconciliation.h"
#include "TransferCore/OperationIntent.h"
#include "TransferCore/TransferJob.h"

#include <vector>

namespace corvane {

// What queue recovery found and did at launch: the unfinished jobs as they now stand, and each intent that
// was open with the verdict it was given. The application builds its restored queues and its notice from it.
struct RecoveryReport {
    struct Reconciled {
        OperationIntent intent; // with the state it was saved with
        Reconciliation verdict;
        friend bool operator==(const Reconciled &, const Reconciled &) = default;
    };

    std::vector<TransferJob> jobs;      // in the store's order (creation, then insertion)
    std::vector<Reconciled> reconciled; // in the order the intents were first saved

    // The intents whose verdict is unresolved, in order.
    std::vector<OperationIntent> unresolvedIntents() const;

    friend bool operator==(const RecoveryReport &, const RecoveryReport &) = default;
};

} // namespace corvane
