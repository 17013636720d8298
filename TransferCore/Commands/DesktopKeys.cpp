/*
 * Tests a binding from the broadest rule to the narrowest and returns at the first match,
 * comparing key names as exact lower-case text.
 */
#include "TransferCore/Commands/DesktopKeys.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace corvane {

bool isReservedByDesktop(const KeyBinding &binding)
{
    using M = KeyModifier;
    const KeyModifiers &held = binding.modifiers;
    const std::string_view key = binding.key;
    if (held.contains(M::control))
        return true;
    if (key == "tab" && held.contains(M::option))
        return true;
    // Equality, not contains: Alt+F2 is reserved, Alt+Shift+F2 is not.
    if (held == KeyModifiers{M::option})
        return key == "f1" || key == "f2" || key == "f7" || key == "f8" || key == "f10";
    // With Shift dropped from a copy, Ctrl+Alt+Left and Ctrl+Alt+Shift+Left meet the same test;
    // the keys after the arrows need Ctrl+Alt alone.
    KeyModifiers withoutShift = held;
    withoutShift.erase(M::shift);
    if (withoutShift == KeyModifiers{M::command, M::option}) {
        static constexpr std::array<std::string_view, 4> arrows{"left", "right", "up", "down"};
        if (std::find(arrows.begin(), arrows.end(), key) != arrows.end())
            return true;
    }
    if (held == KeyModifiers{M::command, M::option})
        return key == "deleteforward" || key == "delete" || key == "t" || key == "l";
    return false;
}

} // namespace corvane
