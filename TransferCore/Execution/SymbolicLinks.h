#pragma once

// Transfers never follow a symbolic link, on this computer or on a server: a link is left out and said in
// these words, whichever side holds it, so a link to a folder never loops and nothing is written for it.

#include <string>
#include <string_view>

namespace corvane {

// "<path> is a symbolic link, so it is not copied". Pure.
std::string linkNotCopiedText(std::string_view path);

} // namespace corvane
