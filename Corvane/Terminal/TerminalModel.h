#pragma once

// One terminal session on a server: its shell channel, its status, its title and its output on the way to
// the view. The session's output passes through its own TerminalStreamFilter on the GUI thread before the
// view sees it; what arrives while no view is attached waits in `early` (at most 1 MiB, the newest bytes).
//
// Threads: the model lives on the GUI thread and is used there only. One pump thread per open shell
// ("app.corvane.terminal") waits on InteractiveShell::nextOutput and posts each chunk to the GUI thread; it
// holds the shell, never the model, and has at most 512 KiB posted and not yet taken, so a view that cannot
// keep up holds the shell (and through it the server) back instead of filling memory. Sending, resizing and
// closing call the shell's operations, which return at once, in the order they are called. Nothing here
// waits on the network or on the pump.
//
// Lifecycle: connecting → open (a shell came) → closed (the output ended, or close()); connecting → closed
// (no shell came, or close()). Nothing leaves closed. A shell that arrives once the model is closed or gone
// is closed at once.

#include "Corvane/Terminal/TerminalView.h"
#include "TransferCore/Profiles/ConnectionProfile.h"
#include "TransferCore/Sessions/InteractiveShell.h"
#include "TransferCore/Terminal/TerminalStreamFilter.h"
#include "TransferCore/Uuid.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>

namespace corvane {

class TerminalModel : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype earlyLimit = 1'048'576;
    static constexpr int initialColumns = 100;
    static constexpr int initialRows = 30;
    static constexpr qsizetype titleLimit = 120; // Unicode scalars of the program's part

    struct Status {
        enum class Kind { closed, connecting, open };
        Kind kind = Kind::connecting;
        std::optional<QString> message; // closed only: why, when known
        friend bool operator==(const Status &, const Status &) = default;

        static Status closed(std::optional<QString> message = std::nullopt)
        {
            return {Kind::closed, std::move(message)};
        }
        bool isClosed() const { return kind == Kind::closed; }
    };

    // What a shell opener answers: the shell, or none and why.
    struct Opened {
        std::shared_ptr<InteractiveShell> shell;
        std::optional<QString> message;
    };
    // Opens a shell of the given columns and rows; its future finishes on the GUI thread.
    using ShellOpener = std::function<QFuture<Opened>(int columns, int rows)>;

    explicit TerminalModel(ConnectionProfile profile, QObject *parent = nullptr);
    // Closes the session (close()).
    ~TerminalModel() override;

    const Uuid &id() const { return id_; }
    const ConnectionProfile &profile() const { return profile_; }
    const Status &status() const { return status_; }
    const QString &title() const { return title_; }
    const QByteArray &early() const { return early_; }
    TerminalView *view() const { return view_; }
    bool hasShell() const { return shell_ != nullptr; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Whether the program asked for bracketed paste, as far as its output has reached the view.
    bool bracketedPaste() const { return filter_.bracketedPaste(); }

    // Asks `opener` for a shell of the current size and settles the opening: open with the shell (sized to
    // the view's size by then, when that changed meanwhile), or closed with the opener's message, else
    // "Could not open a terminal.". The future finishes on the GUI thread once settled.
    QFuture<void> start(ShellOpener opener);

    // Attaches a view (none: detaches) and feeds it what waited in `early`.
    void setView(TerminalView *view);
    // One chunk of the shell's output, in arrival order.
    void receive(std::span<const std::uint8_t> bytes);
    // Bytes for the shell (keys, pastes, the terminal's answers); dropped without a shell.
    void send(std::span<const std::uint8_t> bytes);
    // The view's size in cells: kept, and passed to the shell when there is one.
    void resize(int columns, int rows);
    // A title the program set: Cc and Cf characters are removed and the rest cut to `titleLimit` scalars;
    // the window title is then "<name> — <that>", or the name alone when nothing is left.
    void setTitle(const QString &reported);
    // Ends the session: stops reading, closes the shell; connecting or open becomes closed without a
    // message. Returns at once.
    void close();

signals:
    void statusChanged();
    void titleChanged();

private:
    struct Pump;

    void setStatus(Status status);
    void startPump();
    void outputEnded(std::uint64_t pump);

    const Uuid id_;
    const ConnectionProfile profile_;
    Status status_;
    QString title_;
    QByteArray early_;
    QPointer<TerminalView> view_;
    std::shared_ptr<InteractiveShell> shell_;
    TerminalStreamFilter filter_;
    int columns_ = initialColumns;
    int rows_ = initialRows;
    std::shared_ptr<Pump> pump_;
    std::uint64_t pumpSerial_ = 0;
};

} // namespace corvane
