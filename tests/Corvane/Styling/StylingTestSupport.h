#pragma once

#include "Corvane/Styling/StylingModel.h"
#include "Platform/UserDefaults.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>

#include <optional>

namespace corvane::test {

// A settings store over a file of its own, and what that file holds once the store has written it.
class StylingStore {
public:
    StylingStore() : defaults(options(folder)) {}

    // The value of `key` in the settings file, after the store has written everything to it.
    std::optional<UserDefaults::Value> fileValue(std::string_view key)
    {
        EXPECT_TRUE(defaults.flush());
        QFile file(defaults.path());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const std::optional<UserDefaults::Value> values = UserDefaults::decode(file.readAll());
        if (!values || !values->contains(key))
            return std::nullopt;
        return values->at(std::string(key));
    }

    // The rules the settings file holds, read as the model reads them.
    std::optional<StylingRules> fileRules()
    {
        const std::optional<UserDefaults::Value> value = fileValue(StylingModel::storageKey);
        if (!value || !value->is_binary())
            return std::nullopt;
        const auto &bytes = value->get_binary();
        return StylingRules::decode(std::string(bytes.begin(), bytes.end()));
    }

    TempFolder folder;
    UserDefaults defaults;

private:
    static UserDefaults::Options options(const TempFolder &folder)
    {
        UserDefaults::Options options;
        options.path = QString::fromStdString((folder / "settings.json").string());
        return options;
    }
};

} // namespace corvane::test
