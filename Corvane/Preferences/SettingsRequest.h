#pragma once

// How "Settings…" reaches the window that owns the settings window: the application model owns one request
// (AppModel::settingsRequest), the menu's command raises it and the application listens to it. Without a
// listener (a model with no application around it) a request does nothing. GUI thread only.

#include <QObject>

namespace corvane {

class SettingsRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for the settings window.
    void raise();

signals:
    void raised();
};

} // namespace corvane
