#pragma once

// The application's terminal windows: one top-level window per terminal session id, titled "Terminal" and
// 900 by 560 at first. A window shows the TerminalWindow of the session found under its id in
// TerminalController::sessions(), titled with the session's title, or the text "This terminal has been
// closed." when there is no such session (also once it leaves the map while the window is open). Closing a
// window that showed a session removes exactly that id from the map, which ends the session; nothing else is
// touched.
//
// GUI thread only. The terminal controller must outlive this object.

#include "TransferCore/Uuid.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <map>

namespace corvane {

class TerminalController;

class TerminalWindows : public QObject {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{900, 560};

    explicit TerminalWindows(TerminalController &terminals, QObject *parent = nullptr);
    ~TerminalWindows() override;

    // Opens the window for `id`, or brings the open one to the front.
    void show(const Uuid &id);
    // The open window for `id`, or nullptr.
    QWidget *window(const Uuid &id) const;
    std::size_t count() const { return windows_.size(); }

private:
    class Window;

    TerminalController &terminals_;
    std::map<Uuid, QPointer<Window>> windows_;
};

} // namespace corvane
