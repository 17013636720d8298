#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "TransferCore/Uuid.h"

namespace corvane {

// A sidebar group of servers. A profile belongs to the group when its `groupID` is the group's `id`; groups
// are listed by `sortOrder`, then by `name`.
struct BookmarkGroup {
    Uuid id;
    std::string name; // as the user typed it, shown verbatim
    std::int64_t sortOrder = 0;

    friend bool operator==(const BookmarkGroup &, const BookmarkGroup &) = default;
};

// Keys "id", "name", "sortOrder", all required.
void to_json(nlohmann::json &json, const BookmarkGroup &group);
void from_json(const nlohmann::json &json, BookmarkGroup &group);

} // namespace corvane
