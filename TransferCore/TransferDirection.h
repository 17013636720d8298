#pragma once

#include "TransferCore/EnumText.h"

namespace corvane {

// Whether a job's files go to the server or come from it; stored by case name.
enum class TransferDirection { upload, download };

template <> struct EnumNames<TransferDirection> {
    static constexpr std::string_view typeName = "TransferDirection";
    static constexpr std::array<std::string_view, 2> names{"upload", "download"};
};

} // namespace corvane
