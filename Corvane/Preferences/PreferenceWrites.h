#pragma once

// How a settings group reads and writes its keys: a stored number that is not finite reads as the key's
// default, an enumeration's text that names no case reads as its fallback, and an assignment writes its key
// before observers hear of the change (some of them read it from the store), also when the value did not
// change.

#include "Platform/UserDefaults.h"
#include "TransferCore/EnumText.h"

#include <QtGlobal>

#include <cmath>
#include <string_view>

namespace corvane {

inline double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

template <typename E> E enumOr(const UserDefaults &defaults, std::string_view key, E fallback)
{
    const auto text = defaults.text(key);
    return text ? parseEnum<E>(*text).value_or(fallback) : fallback;
}

inline void writePreference(UserDefaults &defaults, std::string_view key, bool value)
{
    defaults.setBool(key, value);
}

inline void writePreference(UserDefaults &defaults, std::string_view key, qint64 value)
{
    defaults.setInteger(key, value);
}

inline void writePreference(UserDefaults &defaults, std::string_view key, double value)
{
    defaults.setDouble(key, value);
}

template <NamedEnum E> void writePreference(UserDefaults &defaults, std::string_view key, E value)
{
    defaults.setText(key, toString(value));
}

// Stores `value` in `field`, writes `key`, and emits `changed` of `owner` when the value differs.
template <typename Owner, typename T>
void assignPreference(Owner &owner, UserDefaults &defaults, T &field, T value, void (Owner::*changed)(),
                      std::string_view key)
{
    const bool differs = !(field == value);
    field = value;
    writePreference(defaults, key, value);
    if (differs)
        (owner.*changed)();
}

} // namespace corvane
