#pragma once

// How a pane and its parts store an observable value: the new value is kept either way, and the answer says
// whether it differs from the old one, so that the setter knows whether to tell. Texts are the same when they
// differ at most in how their accented letters are composed.

#include "TransferCore/UnicodeText.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::StoredValue {

inline bool same(const std::string &lhs, const std::string &rhs)
{
    return canonicallyEqual(lhs, rhs);
}

inline bool same(const std::optional<std::string> &lhs, const std::optional<std::string> &rhs)
{
    if (!lhs || !rhs)
        return lhs.has_value() == rhs.has_value();
    return same(*lhs, *rhs);
}

inline bool same(const std::vector<std::string> &lhs, const std::vector<std::string> &rhs)
{
    return std::equal(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                      [](const std::string &a, const std::string &b) { return same(a, b); });
}

template <typename T> bool same(const T &lhs, const T &rhs)
{
    return lhs == rhs;
}

// Stores `value` in `slot`; whether it differs from what was there.
template <typename T> bool store(T &slot, T value)
{
    const bool differs = !same(slot, value);
    slot = std::move(value);
    return differs;
}

} // namespace corvane::StoredValue
