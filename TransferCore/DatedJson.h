#pragma once

// Records whose JSON form holds dates define to_json/from_json with a DateForm argument; the two-argument
// forms the JSON library calls come from here and use defaultJsonDateForm.

#include "TransferCore/StoredDate.h"

#include <nlohmann/json_fwd.hpp>

namespace corvane {

template <typename T>
concept DatedRecord = requires(const nlohmann::json &in, nlohmann::json &out, T &value, const T &constValue,
                               DateForm form)
{
    from_json(in, value, form);
    to_json(out, constValue, form);
};

template <DatedRecord T> void to_json(nlohmann::json &json, const T &value)
{
    to_json(json, value, defaultJsonDateForm);
}

template <DatedRecord T> void from_json(const nlohmann::json &json, T &value)
{
    from_json(json, value, defaultJsonDateForm);
}

} // namespace corvane
