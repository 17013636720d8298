#pragma once

// The two failures that a connection's own state causes, whichever request was running: the same texts for
// every SSH session.

#include "TransferCore/TransferError.h"

namespace corvane {

// {network, no code, "the connection is closed", no side}: any operation after the session was torn down.
inline TransferError connectionClosedError()
{
    return TransferError(TransferErrorCategory::network, std::nullopt, "the connection is closed");
}

// {network, no code, "the connection stopped responding", no side}: a wait that saw no progress for the
// stall limit.
inline TransferError connectionStalledError()
{
    return TransferError(TransferErrorCategory::network, std::nullopt, "the connection stopped responding");
}

} // namespace corvane
