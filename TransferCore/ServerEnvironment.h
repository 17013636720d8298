#pragma once

#include "TransferCore/EnumText.h"

namespace corvane {

// A tag the user gives a server; stored by case name.
enum class ServerEnvironment { development, staging, production };

template <> struct EnumNames<ServerEnvironment> {
    static constexpr std::string_view typeName = "ServerEnvironment";
    static constexpr std::array<std::string_view, 3> names{"development", "staging", "production"};
};

} // namespace corvane
