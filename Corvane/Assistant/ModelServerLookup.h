#pragma once

// Looks for the assistant's model server on this computer, off the GUI thread, so that makeAssistant() can
// answer at once: when it is made (the program's start), whenever the model server settings change, and once
// more when the assistant is first asked for (a server started after the program is then found for the
// asks that follow). A look that has not ended leaves the last one's finding in force; with the setting off
// no look goes out and there is no assistant.
//
// GUI thread only; the settings must outlive it.

#include "Corvane/Threads/Background.h"

#include <QObject>

namespace corvane {

class ModelServerSettings;

class ModelServerLookup : public QObject {
    Q_OBJECT
public:
    explicit ModelServerLookup(ModelServerSettings &settings, QObject *parent = nullptr);
    ~ModelServerLookup() override;

    // Starts a look with the current settings.
    void lookNow();

    // Whether a look is under way (for tests).
    bool isLooking() const { return running_ > 0; }

signals:
    // A look has ended, whatever it found.
    void looked();

private:
    ModelServerSettings &settings_;
    int running_ = 0;
};

} // namespace corvane
