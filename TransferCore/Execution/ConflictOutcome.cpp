/*
 * Compares outcomes field by field, so a composed and a decomposed "é" in `text` match.
 */
#include "TransferCore/Execution/ConflictOutcome.h"

#include "TransferCore/UnicodeText.h"

namespace corvane {

bool operator==(const ConflictOutcome &lhs, const ConflictOutcome &rhs)
{
    return lhs.kind == rhs.kind && lhs.request == rhs.request && canonicallyEqual(lhs.text, rhs.text);
}

} // namespace corvane
