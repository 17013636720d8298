#pragma once

// Shows the broker's question as a panel on the main window. On every change of the broker's token it
// withdraws the panel it showed and, when a question is pending, opens a new one on the uppermost
// window-modal dialog of the main window, so the question sits on any sheet already open. The panel
// answers with the token it was made with, so a panel still on screen after its question ended answers
// nothing. While the main window is hidden no panel is shown; a question still pending is presented when
// the window is shown again. GUI thread.

#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Interaction/InteractionSheet.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace corvane {

class InteractionPresenter final : public QObject {
    Q_OBJECT
public:
    explicit InteractionPresenter(InteractionCenter &center, QObject *parent = nullptr);
    ~InteractionPresenter() override;

    // Follows the broker for `mainWindow` from now on: presents on every token change and when the window is
    // shown, withdraws when it is hidden. Presents nothing at once (a question already pending waits for
    // the next token change or the next showing).
    void watch(QWidget *mainWindow);

    // Withdraws the panel, then presents the question now pending, if any, on `mainWindow` (none: nothing).
    void present(QWidget *mainWindow);
    // Withdraws the panel, if one is up.
    void dismiss();

    // The panel now up, or null.
    InteractionPanel *panel() const { return panel_; }

    // Where a sheet on `window` goes: the window, or the uppermost visible window-modal dialog on it, or on
    // that one, and so on.
    static QWidget *sheetHost(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    InteractionCenter &center_;
    QPointer<InteractionPanel> panel_;
    QPointer<QWidget> parent_;
    QPointer<QWidget> mainWindow_;
};

} // namespace corvane
