#pragma once

// Carries out the requests of the `corvane` command in the running instance: "Open Server" and "Send Files
// to Server", and showing the main window. Each action brings the main window to the front, waits until the
// start sequence has published the models it reaches (100 looks, 0.1 s apart, without blocking the GUI
// thread), finds the server among the saved profiles (reloading an empty list once) and hands the work to
// the servers' or the transfers' controller.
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

struct AutomationModels;

class AutomationActions : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Shows the main window in front; may be empty.
        std::function<void()> showWindow;
        // The running application's models (AppModel::automationModels), or nullptr while there are none
        // (always, when empty).
        std::function<const AutomationModels *()> findModels;
        int looks = 100;
        std::chrono::milliseconds interval{100};
    };

    explicit AutomationActions(Options options, QObject *parent = nullptr);

    // Carries out `request`; the future gives the sentence of a failure (an IntentError's message), or none.
    // It finishes on the GUI thread, and never before the models have answered.
    QFuture<std::optional<QString>> perform(const AutomationRequest &request);

private:
    using Finish = std::function<void(std::optional<QString>)>;
    void waitForModels(int looks, std::function<void(const AutomationModels &)> found, Finish finish);
    void withProfile(const AutomationModels &models, const Uuid &id,
                     std::function<void(const ConnectionProfile &)> found, Finish finish);

    Options options_;
};

} // namespace corvane
