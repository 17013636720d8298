#pragma once

// A list the user edits, stored whole in the settings store as a data value holding its document (the
// styling rules, the button bar). Reading is strict: a value that is there but is not data, or whose bytes
// the list's reader refuses, is not used. Such a value is never lost unseen: its owner holds it until the
// first write, which first copies it to a key of its own beside the list's (the "unreadable" key), so what
// an older or damaged version wrote can still be found.
//
// GUI thread, like the models that own such a list; writing never waits on the disk (the store writes its
// file on its own thread).

#include "Platform/UserDefaults.h"
#include "TransferCore/DecodingError.h"

#include <QByteArray>
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace corvane::StoredDocument {

// The list `decode` (bytes in, list out, DecodingError when it refuses) reads from the value under `key`,
// or none when nothing is stored there or the value cannot be read; an unreadable value goes to
// `unreadable`, to be handed to write.
template <typename Decode>
auto read(const UserDefaults &defaults, std::string_view key, std::optional<UserDefaults::Value> &unreadable,
          Decode decode) -> std::optional<decltype(decode(std::string_view()))>
{
    std::optional<UserDefaults::Value> stored = defaults.object(key);
    if (!stored)
        return std::nullopt;
    if (stored->is_binary()) {
        const auto &bytes = stored->get_binary();
        try {
            return decode(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
        } catch (const DecodingError &) {
        }
    }
    unreadable = std::move(stored);
    return std::nullopt;
}

// Stores `document` under `key`, after moving a value held in `unreadable` to `unreadableKey`.
inline void write(UserDefaults &defaults, std::string_view key, std::string_view unreadableKey,
                  std::optional<UserDefaults::Value> &unreadable, const QByteArray &document)
{
    if (unreadable) {
        defaults.set(unreadableKey, std::move(*unreadable));
        unreadable.reset();
    }
    defaults.setData(key, document);
}

} // namespace corvane::StoredDocument
