#pragma once

#include "TransferCore/EnumText.h"

namespace corvane {

// How far a finished file was checked, weakest first; stored by case name.
enum class VerificationLevel { unverified, sizeChecked, checksumVerified };

template <> struct EnumNames<VerificationLevel> {
    static constexpr std::string_view typeName = "VerificationLevel";
    static constexpr std::array<std::string_view, 3> names{"unverified", "sizeChecked", "checksumVerified"};
};

} // namespace corvane
