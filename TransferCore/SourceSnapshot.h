#pragma once

#include "TransferCore/DatedJson.h"
#include "TransferCore/StoredDate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// What a file looked like at one moment: when a transfer was planned or last verified, or what an operation
// intent expects. Its encoding is part of the database's contents (item snapshots, intents), where dates are
// seconds since 2001; the enclosing document chooses the date form.
struct SourceSnapshot {
    // The result of comparing an earlier snapshot with a later one.
    enum class Match {
        identical,     // the checksums agree
        consistent,    // size and modification date agree (no checksums to compare)
        changed,       // a difference was seen
        indeterminate, // too little was known to tell
    };

    std::optional<std::int64_t> size;
    std::optional<Date> modifiedAt;
    std::optional<std::string> checksum;

    // Checksums decide when both sides have one (case-sensitive text); otherwise sizes, then dates, each
    // compared exactly. A field missing on either side where it is needed gives `indeterminate`.
    Match match(const SourceSnapshot &other) const;

    friend bool operator==(const SourceSnapshot &, const SourceSnapshot &) = default;
};

// Keys "size", "modifiedAt", "checksum", each left out when absent; no field gives an empty object.
void to_json(nlohmann::json &json, const SourceSnapshot &snapshot, DateForm form);
void from_json(const nlohmann::json &json, SourceSnapshot &snapshot, DateForm form);

} // namespace corvane
