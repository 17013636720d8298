#pragma once

// Where the assistant's language model is looked for, as the user set it: whether to use a model server on
// this computer at all, its address and the model's name. Kept in the settings store beside the other
// settings (keys "assistant.modelServer.enabled", ".address", ".model"; on by default, at
// "http://127.0.0.1:11434", with the first model the server lists). Not a member of Preferences: the
// application model owns one over the same store and hands it to the settings form and the model server's
// lookup. Every assignment is written through at once; `changed` follows an assignment that changed a value.
//
// GUI thread only.

#include "OnDeviceAssistant/OnDeviceAssistant.h"

#include <QObject>
#include <QString>

namespace corvane {

class UserDefaults;

class ModelServerSettings : public QObject {
    Q_OBJECT
public:
    // Registers the three settings' defaults in `defaults`, which must outlive the object.
    explicit ModelServerSettings(UserDefaults &defaults, QObject *parent = nullptr);

    bool enabled() const;
    QString address() const;
    QString model() const;
    // The three, for a look.
    OnDeviceAssistant::LocalModelSettings lookSettings() const;

    void setEnabled(bool value);
    // Both trimmed of white space before they are kept.
    void setAddress(const QString &value);
    void setModel(const QString &value);

signals:
    void changed();

private:
    template <typename T> void assign(std::string_view key, const T &value, const T &current);

    UserDefaults &defaults_;
};

} // namespace corvane
