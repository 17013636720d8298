#include "Corvane/Widgets/ModalFocus.h"

#include "Corvane/Widgets/ApplicationHelper.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWindow>

namespace corvane::ModalFocus {

namespace {

// Whether `modal`, shown, keeps input away from `window`: an application-modal window from every other
// window, a window-modal one from the windows it stands on.
bool blocks(const QWindow &modal, const QWindow &window)
{
    if (&modal == &window || !modal.isVisible())
        return false;
    if (modal.modality() == Qt::ApplicationModal)
        return true;
    for (const QWindow *parent = modal.transientParent(); parent; parent = parent->transientParent()) {
        if (parent == &window)
            return true;
    }
    return false;
}

// A modal dialog that closes (or goes) may leave no window active where the window manager does not hand the
// activation back, or is slow to: the window it stood on takes it, so the keyboard is back where it was.
void giveBackWhenClosed(QWindow &modal)
{
    if (modal.modality() == Qt::NonModal || modal.property("corvaneGivesBack").toBool())
        return;
    modal.setProperty("corvaneGivesBack", true);
    const auto giveBack = [parent = QPointer<QWindow>(modal.transientParent())] {
        // Looked at once the dialog has finished hiding, or is gone.
        QTimer::singleShot(0, qApp, [parent] {
            const QWindow *now = QGuiApplication::focusWindow();
            if (parent && parent->isVisible() && (!now || !now->isVisible()))
                parent->requestActivate();
        });
    };
    QObject::connect(&modal, &QWindow::visibleChanged, qApp, [giveBack](bool visible) {
        if (!visible)
            giveBack();
    });
    QObject::connect(&modal, &QObject::destroyed, qApp, giveBack);
}

void follow(QWindow *focused)
{
    if (focused)
        giveBackWhenClosed(*focused);
    QWindow *modal = QGuiApplication::modalWindow();
    if (!focused || !modal || !blocks(*modal, *focused))
        return;
    // After the window manager has finished activating the blocked window, or it takes the focus back.
    QTimer::singleShot(0, modal, [dialog = QPointer<QWindow>(modal)] {
        if (dialog && dialog->isVisible())
            dialog->requestActivate();
    });
}

} // namespace

void install()
{
    if (QObject *follower = makeApplicationHelperOnce(
            "corvaneModalFocus", [](QObject *application) { return new QObject(application); }))
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, follower, &follow);
}

} // namespace corvane::ModalFocus
