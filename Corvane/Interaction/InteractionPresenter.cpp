/*
 * Keeps at most one question panel in step with the broker's pending request. A token change or
 * the main window's Show event leads to present(), which withdraws the old panel before it looks
 * at the new request; a Hide event or destruction leads to dismiss(). The panel and the windows
 * are held by QPointer, which turns null once they are deleted.
 */
#include "Corvane/Interaction/InteractionPresenter.h"

#include <QDialog>
#include <QEvent>

namespace corvane {

InteractionPresenter::InteractionPresenter(InteractionCenter &center, QObject *parent)
    : QObject(parent), center_(center)
{
    connect(&center_, &InteractionCenter::tokenChanged, this, [this] {
        if (mainWindow_)
            present(mainWindow_);
    });
}

InteractionPresenter::~InteractionPresenter()
{
    dismiss();
}

void InteractionPresenter::watch(QWidget *mainWindow)
{
    if (mainWindow_)
        mainWindow_->removeEventFilter(this);
    mainWindow_ = mainWindow;
    if (mainWindow == nullptr)
        return;
    mainWindow->installEventFilter(this);
}

// Each pass goes one dialog deeper, and among siblings the last match in child order wins. With
// dialog A open on the window and B open on A, the passes reach A, then B, then find nothing and
// return B.
QWidget *InteractionPresenter::sheetHost(QWidget *window)
{
    QWidget *host = window;
    for (;;) {
        QDialog *upper = nullptr;
        for (QObject *child : host->children()) {
            auto *dialog = qobject_cast<QDialog *>(child);
            if (dialog != nullptr && dialog->isWindow() && dialog->isVisible() &&
                dialog->windowModality() == Qt::WindowModal)
                upper = dialog;
        }
        if (upper == nullptr)
            return host;
        host = upper;
    }
}

void InteractionPresenter::present(QWidget *mainWindow)
{
    dismiss();
    const std::optional<InteractionRequest> &request = center_.pending();
    if (!request || mainWindow == nullptr || !mainWindow->isVisible())
        return;
    QWidget *host = sheetHost(mainWindow);
    // A withdrawn panel lives on until its deferred deletion, so the action checks that the broker
    // still exists and carries the token by value.
    QPointer<InteractionCenter> center(&center_);
    const std::int64_t token = center_.token();
    AnswerAction answer = [center, token](InteractionAnswer given) {
        if (center)
            center->answer(std::move(given), token);
    };
    panel_ = new InteractionPanel(*request, center_.pendingServer(), std::move(answer), host);
    parent_ = host;
    panel_->open();
}

void InteractionPresenter::dismiss()
{
    InteractionPanel *panel = panel_;
    panel_ = nullptr;
    parent_ = nullptr;
    if (panel == nullptr)
        return;
    // The panel may be answering from one of its own buttons right now, so it goes once that has returned.
    panel->hide();
    panel->deleteLater();
}

bool InteractionPresenter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mainWindow_) {
        // A panel that is already up stays as it is; only a missing one is made.
        if (event->type() == QEvent::Show && !panel_ && center_.pending())
            present(mainWindow_);
        else if (event->type() == QEvent::Hide)
            dismiss();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace corvane
