/*
 * Lays out two message banners over a splitter with the left and right sides, and keeps them in
 * step with the application model. The model holds the state: its change signal names the field,
 * which picks the part to update, and dismissing a message only clears it in the model. Since
 * signals report later changes only, the constructor also reads the current values once.
 */
#include "Corvane/MainWindow.h"

#include "Corvane/AppModel.h"
#include "Corvane/MessageBanner.h"
#include "Corvane/PaneView.h"
#include "Corvane/TabbedPaneView.h"

#include <QMessageBox>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace corvane {

MainWindow::MainWindow(AppModel &model, QWidget *parent)
    : QMainWindow(parent), model_(model), startupBanner_(new MessageBanner), noticeBanner_(new MessageBanner),
      sides_(new QSplitter(Qt::Horizontal))
{
    const auto paneView = [this](PaneModel &pane, bool isFocused) -> QWidget * {
        return new PaneView(pane, isFocused, model_);
    };
    leftSide_ = new TabbedPaneView(model_.left(), paneView);
    rightSide_ = new TabbedPaneView(model_.right(), paneView);
    setWindowTitle(QStringLiteral("Corvane"));
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(startupBanner_);
    layout->addWidget(noticeBanner_);
    layout->addWidget(sides_, 1);
    sides_->setChildrenCollapsible(false);
    sides_->addWidget(leftSide_);
    sides_->addWidget(rightSide_);
    sides_->setStretchFactor(0, 1);
    sides_->setStretchFactor(1, 1);
    leftSide_->setFocused(model_.focusedPaneIsLeft());
    rightSide_->setFocused(!model_.focusedPaneIsLeft());
    setCentralWidget(content);

    startupBanner_->setText(model_.startupError());
    noticeBanner_->setText(model_.notice());
    // The handler leaves the banner alone; its text is read again once the model reports the field
    // as changed.
    connect(startupBanner_, &MessageBanner::dismissed, this,
            [this] { model_.setMessage(AppModel::Message::startupError, std::nullopt); });
    connect(noticeBanner_, &MessageBanner::dismissed, this,
            [this] { model_.setMessage(AppModel::Message::notice, std::nullopt); });
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        switch (field) {
        case AppModel::Field::startupError:
            startupBanner_->setText(model_.startupError());
            break;
        case AppModel::Field::notice:
            noticeBanner_->setText(model_.notice());
            break;
        case AppModel::Field::operationFailure:
            showFailure();
            break;
        case AppModel::Field::focusedPaneIsLeft:
            leftSide_->setFocused(model_.focusedPaneIsLeft());
            rightSide_->setFocused(!model_.focusedPaneIsLeft());
            break;
        default:
            break;
        }
    });
    // Shows a failure the model already held before the connection above was made.
    showFailure();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as on restoring a minimised
    // window; neither they nor later shows may undo the widths the user has set.
    if (hasShown_ || event->spontaneous())
        return;
    hasShown_ = true;
    // The two sides start equally wide, whatever their contents ask for.
    const int half = sides_->width() / 2;
    // With the splitter 1360 wide, for example, both sides are given 680.
    sides_->setSizes({half, half});
    emit firstShown();
}

void MainWindow::showFailure()
{
    const auto &failure = model_.operationFailure();
    if (!failure) {
        if (failureAlert_)
            failureAlert_->close();
        return;
    }
    // An alert still open is reused, so a second failure replaces its text and the finished
    // handler is connected once per alert. The QPointer turns null when the closed alert is
    // deleted, and the next failure then builds a new one.
    if (!failureAlert_) {
        failureAlert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvane"), QString(),
                                        QMessageBox::Ok, this);
        failureAlert_->setAttribute(Qt::WA_DeleteOnClose);
        // Characters such as "<" in a failure text appear as they are instead of being read as
        // markup.
        failureAlert_->setTextFormat(Qt::PlainText);
        failureAlert_->setWindowModality(Qt::WindowModal);
        connect(failureAlert_, &QMessageBox::finished, this,
                [this] { model_.setMessage(AppModel::Message::operationFailure, std::nullopt); });
    }
    failureAlert_->setText(*failure);
    failureAlert_->open();
}

} // namespace corvane
