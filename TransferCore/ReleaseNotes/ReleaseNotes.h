#pragma once

// The application's release notes as the core reads them: one JSON document listing releases, each with
// its notes in English and, where written, Polish. Besides the document, the order of version texts and the
// choice of the releases whose notes are shown, after an update and on request.
//
// The document is read strictly: every required key with its JSON type, the audience exactly "users" or
// "internal"; any violation refuses the whole document. Keys the format does not name are ignored.
//
// Version texts are ordered by their dot-separated numbers (see compareVersions); the release dates are kept
// as written and never interpreted.
//
// Immutable values and pure functions: any thread.

#include "TransferCore/EnumText.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct ReleaseNotes {
    // Who a note is for; only notes for users are ever shown.
    enum class Audience { users, internal };

    // One text in English and, optionally, Polish.
    struct Text {
        std::string en;
        std::optional<std::string> pl;

        // The Polish text when `language` is exactly "pl" and there is one (also an empty one), else the
        // English text.
        const std::string &localized(std::string_view language) const;

        friend bool operator==(const Text &, const Text &) = default;
    };

    struct Item {
        Audience audience = Audience::users;
        Text title;                 // one line
        std::optional<Text> detail; // further explanation, any length

        friend bool operator==(const Item &, const Item &) = default;
    };

    struct Release {
        std::string version;
        std::string date; // as written in the file
        std::vector<Item> items;

        // The items for users, in order.
        std::vector<Item> userItems() const;

        friend bool operator==(const Release &, const Release &) = default;
    };

    std::vector<Release> releases; // in file order

    // Throws DecodingError when `bytes` are not such a document.
    static ReleaseNotes decode(std::string_view bytes);

    // -1 when `a` is older than `b`, 0 when they are the same version, 1 when `a` is newer. The texts are
    // split at every "." (empty pieces dropped); each piece is a signed 64-bit number written as an optional
    // sign and decimal digits, and anything else (letters, blanks, "0-beta", an overflow) counts as 0. The
    // lists compare position by position, a missing position counting as 0: so "1.2" equals "1.2.0", "1.10"
    // is newer than "1.9", and "2.0b1" equals "2".
    static int compareVersions(std::string_view a, std::string_view b);

    // The releases newer than `lower` and not newer than `upper` (without a lower version: those of exactly
    // version `upper`), newest first (equal versions in file order), each with its user items alone, and
    // without the releases that have none.
    std::vector<Release> releasesBetween(const std::optional<std::string> &lower,
                                         std::string_view upper) const;

    // The releases to show when version `current` starts: those since `lastSeen` when that is older; nothing
    // when it is the same or newer; with no lastSeen, the notes of `current` alone on a machine where the
    // application has run before, and nothing at its first run.
    std::vector<Release> releasesToShow(const std::optional<std::string> &lastSeen, bool hasRunBefore,
                                        std::string_view current) const;

    friend bool operator==(const ReleaseNotes &, const ReleaseNotes &) = default;
};

template <> struct EnumNames<ReleaseNotes::Audience> {
    static constexpr std::string_view typeName = "audience";
    static constexpr std::array<std::string_view, 2> names{"users", "internal"};
};

} // namespace corvane
