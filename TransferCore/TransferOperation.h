#pragma once

#include "TransferCore/EnumText.h"

namespace corvane {

// What a job does to each of its items; stored by case name. parseEnum<TransferOperation> builds a case only
// from its exact name.
enum class TransferOperation {
    copy,                // transfer to the destination; the source stays
    move,                // transfer to the destination, then remove the source
    removeAtDestination, // delete the listed entry at the destination
};

template <> struct EnumNames<TransferOperation> {
    static constexpr std::string_view typeName = "TransferOperation";
    static constexpr std::array<std::string_view, 3> names{"copy", "move", "removeAtDestination"};
};

} // namespace corvane
