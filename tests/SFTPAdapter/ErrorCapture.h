#pragma once

#include "TransferCore/TransferError.h"

#include <gtest/gtest.h>

namespace corvane::test {

// The TransferError that `call` throws; a test failure (and a placeholder error) when it throws none.
template <typename Call> TransferError errorOf(Call &&call)
{
    try {
        call();
    } catch (const TransferError &error) {
        return error;
    }
    ADD_FAILURE() << "no TransferError was thrown";
    return TransferError(TransferErrorCategory::protocolFailure, std::nullopt, "nothing thrown");
}

} // namespace corvane::test
