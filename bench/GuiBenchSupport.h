#pragma once

// The Qt application of the benchmarks that drive models and views on the GUI thread: offscreen unless a
// display is given, with the longest event delivery (the worst stall of the GUI thread) measured.

#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>

namespace corvane::bench {

// Times every event it delivers from the event loop; the longest is the worst stall of the GUI thread.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (depth_++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            return handled;
        }
        const Clock::time_point start = Clock::now();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        worst_ = std::max(worst_, Clock::now() - start);
        return handled;
    }

    // The longest delivery since the last call, in milliseconds.
    double takeWorstMs()
    {
        const double worst = std::chrono::duration<double, std::milli>(worst_).count();
        worst_ = {};
        return worst;
    }

private:
    using Clock = std::chrono::steady_clock;
    int depth_ = 0;
    Clock::duration worst_{};
};

// The one application of the program, made on first use.
inline TimedApplication &timedApplication()
{
    static int argc = 1;
    static char name[] = "corvane-bench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: background workers may still hold it when the process exits.
    static TimedApplication *instance = new TimedApplication(argc, argv);
    return *instance;
}

// Runs the event loop until `done` holds.
template <typename Done> void runEventsUntil(const Done &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace corvane::bench
