#pragma once

// Whether a network is available, from the system's network information (QNetworkInformation: the
// "networkmanager" backend where NetworkManager answers, else the platform's default one). A network counts
// as available unless the reachability is Disconnected; Unknown counts as available, as does a monitor that
// has heard nothing yet.
//
// The same fact comes in two forms. The flag, shared with the transfer queues, is read from any thread
// without waiting; isAvailable follows it on the GUI thread, a turn of the event loop later, so the queues
// see a change before anything on the GUI thread does. onReturn runs once each time the network comes back
// after being lost, never at start and never for a second available report in a row.
//
// Lives on the GUI thread; isAvailable and onReturn are touched only there.

#include <QFuture>
#include <QNetworkInformation>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace corvane {

class NetworkMonitor final : public QObject {
    Q_OBJECT
public:
    // What runs when the network comes back; the future finishes when it is done.
    using Handler = std::function<QFuture<void>()>;

    // The copy of the availability that other threads read.
    class Flag {
    public:
        bool read() const { return value_.load(); }
        void write(bool available) { value_.store(available); }

    private:
        std::atomic<bool> value_{true};
    };

    // Where the reports come from once started.
    enum class Source {
        system,      // the system's network information
        reportsOnly, // only the reports given to report() (tests; a process that follows no network)
    };

    explicit NetworkMonitor(QObject *parent = nullptr);

    // Whether the last report seen on the GUI thread said available.
    bool isAvailable() const { return isAvailable_; }
    // Shared with the readers; kept by them as long as they need it.
    std::shared_ptr<const Flag> flag() const { return flag_; }

    // Stores `onReturn` and, from `source` system, loads the system's network information and follows its
    // reachability, starting with the one it reports now (once per process: the system's network
    // information is a single one). Once per monitor.
    void start(Handler onReturn, Source source);
    bool isStarted() const { return started_; }

    // One report of the reachability: the flag changes at once, isAvailable (and onReturn on a return) on
    // a later turn of the event loop.
    void report(QNetworkInformation::Reachability reachability);

signals:
    void availabilityChanged(bool available);

private:
    void apply(bool available);

    std::shared_ptr<Flag> flag_ = std::make_shared<Flag>();
    bool isAvailable_ = true;
    bool started_ = false;
    Handler onReturn_;
};

} // namespace corvane
