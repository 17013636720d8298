#pragma once

// The one broker through which running work asks the user a question (a host key, a password, a
// keyboard-interactive round, an existing target name, a plain FTP server) and is told the answer. A
// question is state here (`pending`), answered by a command (answer()); nobody waits for it. It
// shows one question at a time and holds no views: it publishes the question now up (`pending`), the server
// line to show above it (`pendingServer`) and a generation counter (`token`); the presenter shows and
// withdraws the question panel by the token, and the panel answers with the token it was made with.
//
// Turn rules:
// - An asker that finds no question up puts its own up at once: the token rises by 1. Otherwise it joins the
//   end of a first-in, first-out list of waiters.
// - An answer with the current token ends the question: the token rises by 1, the asker gets the answer
//   unchanged (whatever its case), and the first waiter is woken by a queued call. An asker that arrives
//   before the woken one runs finds no question up and overtakes it; the woken one then queues again at the
//   end. Answers with any other token, or while nothing is up, are dropped.
// - A stop requested while an asker's question is up posts `cancelled` for it, applied only while its token
//   is still current. A waiter is never woken by its stop: it learns of it at its turn, returns `cancelled`
//   without its question being shown, and passes the turn on when no question is up.
// - Destroying the broker answers every asker and waiter `cancelled`, so every future it gave out ends.
//   close() does the same while the broker lives on, and answers every later asker `cancelled` too.
//
// Threads: the broker lives on the GUI thread; its state is read and written there only. ask() may be called
// from any thread while the broker lives; everything else on the GUI thread.

#include "TransferCore/InteractionAnswer.h"
#include "TransferCore/InteractionRequest.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stop_token>

namespace corvane {

class InteractionCenter final : public QObject {
    Q_OBJECT

public:
    explicit InteractionCenter(QObject *parent = nullptr);
    ~InteractionCenter() override;

    // Puts `request` to the user, with `server` as the line above it (none shows no line), and returns at
    // once. The future always ends with an answer, never an error: `cancelled` once `stop` is requested (see
    // the turn rules) or the broker is destroyed. Any thread. Called on the GUI thread, an asker that finds
    // no question up has its question up before ask() returns.
    QFuture<InteractionAnswer> ask(InteractionRequest request, std::optional<QString> server,
                                   std::stop_token stop = {});

    // At quit: ends the question that is up and every waiter with `cancelled`, and from now on answers every
    // asker `cancelled` without putting its question up. GUI thread.
    void close();

    // Ends the question that is up with `answer` when `token` is the current token; otherwise does nothing.
    // GUI thread.
    void answer(InteractionAnswer answer, std::int64_t token);

    const std::optional<InteractionRequest> &pending() const { return pending_; }
    const std::optional<QString> &pendingServer() const { return pendingServer_; }
    std::int64_t token() const { return token_; }

signals:
    // Each is emitted only when its value changes, after the whole step that changed it, so a slot reads a
    // consistent state. The token changes on every question put up and on every question ended.
    void pendingChanged();
    void pendingServerChanged();
    void tokenChanged();

private:
    struct Asker;

    // An asker arrives, or is woken for its turn. GUI thread.
    void takeTurn(std::shared_ptr<Asker> asker);
    // Ends the question that is up with `answer` and wakes the first waiter.
    void finish(InteractionAnswer answer);
    // Wakes the first waiter, if any, by a queued call.
    void wakeFirstWaiter();
    // Sets the published state and emits what changed.
    void publish(std::optional<InteractionRequest> request, std::optional<QString> server,
                 std::int64_t token);

    std::optional<InteractionRequest> pending_;
    std::optional<QString> pendingServer_;
    std::int64_t token_ = 0;
    std::shared_ptr<Asker> continuation_;        // the asker whose question is up
    std::deque<std::shared_ptr<Asker>> waiting_; // askers waiting for their turn, first in front
    bool closed_ = false;
};

} // namespace corvane
