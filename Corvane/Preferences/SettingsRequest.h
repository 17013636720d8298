#pragma once

// How "Settings…" reaches the window that owns the settings window: the application makes one
// SettingsRequest as a child of its model and listens to it; a menu row that has only the model raises it.
// Without one (a model with no application around it) a request does nothing. GUI thread only.

#include <QObject>

namespace corvane {

class SettingsRequest : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for the settings window through the request made as a child of `model`, when there is one.
    static void raise(const QObject &model);

signals:
    void raised();
};

} // namespace corvane
