/*
 * Reads and writes the three settings straight through the store and keeps no copy of them. The
 * setters share assign(), which stores the value and then signals a real change; lookSettings()
 * gathers the current values for a look.
 */
#include "Corvane/Assistant/ModelServerSettings.h"

#include "OnDeviceAssistant/ModelServerAddress.h"
#include "Platform/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace corvane {

namespace {

constexpr std::string_view enabledKey = "assistant.modelServer.enabled";
constexpr std::string_view addressKey = "assistant.modelServer.address";
constexpr std::string_view modelKey = "assistant.modelServer.model";

// The two overloads let assign() reach the store's setter for a bool or a text through one call.
void write(UserDefaults &defaults, std::string_view key, bool value)
{
    defaults.setBool(key, value);
}

void write(UserDefaults &defaults, std::string_view key, const QString &value)
{
    defaults.setText(key, value.toStdString());
}

} // namespace

ModelServerSettings::ModelServerSettings(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults)
{
    defaults_.registerDefaults(UserDefaults::Value{
        {enabledKey, true},
        {addressKey, std::string(defaultModelServerAddress)},
        {modelKey, ""},
    });
}

bool ModelServerSettings::enabled() const
{
    return defaults_.boolValue(enabledKey);
}

QString ModelServerSettings::address() const
{
    return QString::fromStdString(defaults_.text(addressKey).value_or(""));
}

QString ModelServerSettings::model() const
{
    return QString::fromStdString(defaults_.text(modelKey).value_or(""));
}

OnDeviceAssistant::LocalModelSettings ModelServerSettings::lookSettings() const
{
    // Filled in by position, so the order must match the fields of LocalModelSettings.
    return {enabled(), address().toStdString(), model().toStdString()};
}

void ModelServerSettings::setEnabled(bool value)
{
    assign(enabledKey, value, enabled());
}

void ModelServerSettings::setAddress(const QString &value)
{
    // Trimmed before the comparison, so adding blanks around the stored address is no change.
    assign(addressKey, value.trimmed(), address());
}

void ModelServerSettings::setModel(const QString &value)
{
    assign(modelKey, value.trimmed(), model());
}

// The caller reads `current` before this runs, so the comparison after the write still sees the
// old value. Setting true over true is written again but emits nothing.
template <typename T> void ModelServerSettings::assign(std::string_view key, const T &value, const T &current)
{
    write(defaults_, key, value);
    if (value != current)
        emit changed();
}

} // namespace corvane
