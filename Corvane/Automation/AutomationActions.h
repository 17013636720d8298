#pragma once

// Carries out the requests of the `corvane` command in the running instance: "Open Server" and "Send Files
// to Server", and showing the main window. Each action brings the main window to the front, waits until the
// start sequence has published the application model (100 looks, 0.1 s apart, without blocking the GUI
// thread), finds the server among the saved profiles (reloading an empty list once) and hands the work to
// the model.
//
// GUI thread only.

#include "Corvane/Automation/AutomationRequest.h"
#include "TransferCore/Profiles/ConnectionProfile.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

class AppModel;

class AutomationActions : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Shows the main window in front; may be empty.
        std::function<void()> showWindow;
        // The running model, or nullptr while there is none (by default currentAppModel).
        std::function<AppModel *()> findModel;
        int looks = 100;
        std::chrono::milliseconds interval{100};
    };

    explicit AutomationActions(Options options, QObject *parent = nullptr);

    // Carries out `request`; the future gives the sentence of a failure (an IntentError's message), or none.
    // It finishes on the GUI thread, and never before the model has answered.
    QFuture<std::optional<QString>> perform(const AutomationRequest &request);

private:
    using Finish = std::function<void(std::optional<QString>)>;
    void waitForModel(int looks, std::function<void(AppModel &)> found, Finish finish);
    void withProfile(AppModel &model, const Uuid &id, std::function<void(const ConnectionProfile &)> found,
                     Finish finish);

    Options options_;
};

} // namespace corvane
