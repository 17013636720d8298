#pragma once

#include "TransferCore/EnumText.h"

namespace corvane {

// How the user signs in to a server; stored and exchanged by case name ("password", "privateKey",
// "keyboardInteractive", "agent"). toString, parseEnum (exact, case-sensitive), allCases and the JSON
// conversion come from EnumText.
enum class AuthMethod {
    password,
    privateKey,
    keyboardInteractive,
    agent, // the keys offered by the running ssh-agent
};

template <> struct EnumNames<AuthMethod> {
    static constexpr std::string_view typeName = "AuthMethod";
    static constexpr std::array<std::string_view, 4> names{"password", "privateKey", "keyboardInteractive",
                                                           "agent"};
};

} // namespace corvane
