/*
 * Joins a terminal view to its model: bytes, size and title go from the view to the model, status
 * and title come back, and links are opened without the model. The constructor does the wiring and
 * hands the view over last; the destructor takes it back before closing the session. The model's
 * status decides whether the banner and cursor show, and the event filter reads it to turn a plain
 * Return or Escape into a close. Paste questions do not block and answer through a callback.
 */
#include "Corvane/Terminal/TerminalWindow.h"

#include "Corvane/Terminal/TerminalLinks.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalView.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace corvane {

TerminalWindow::TerminalWindow(TerminalModel &model, QWidget *parent)
    : QWidget(parent), model_(&model), banner_(new QWidget(this)), view_(new TerminalView(this))
{
    setMinimumSize(minimumContentSize);

    banner_->setObjectName(QStringLiteral("terminalBanner"));
    banner_->setAutoFillBackground(true);
    QPalette bannerPalette = banner_->palette();
    QColor fill = PromptParts::warningColor;
    fill.setAlphaF(0.15f);
    // Laid over the window's colour, since a child's fill is drawn opaque.
    const QColor window = bannerPalette.color(QPalette::Window);
    // Each channel is 85 % window colour and 15 % warning colour: a window red of 0.9 under a
    // warning red of 1.0 gives 0.765 + 0.15 = 0.915.
    bannerPalette.setColor(QPalette::Window, QColor::fromRgbF(window.redF() * 0.85f + fill.redF() * 0.15f,
                                                              window.greenF() * 0.85f + fill.greenF() * 0.15f,
                                                              window.blueF() * 0.85f + fill.blueF() * 0.15f));
    banner_->setPalette(bannerPalette);
    auto *bannerRow = new QHBoxLayout(banner_);
    bannerRow->setContentsMargins(8, 8, 8, 8);
    auto *icon = new QLabel(banner_);
    // The icon is as high as a line of the banner's text, so it lines up with the first line.
    const int edge = QFontMetrics(PromptParts::font(PromptParts::TextStyle::callout)).height();
    icon->setPixmap(SymbolIcons::tinted(QStringLiteral("exclamationmark.triangle"), QSize(edge, edge),
                                        devicePixelRatioF(), PromptParts::warningColor));
    icon->setAccessibleName(QString());
    icon->setFocusPolicy(Qt::NoFocus);
    bannerRow->addWidget(icon, 0, Qt::AlignTop);
    bannerLabel_ = PromptParts::label(QString(), PromptParts::TextStyle::callout);
    bannerLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *bannerText = new QVBoxLayout;
    bannerText->setSpacing(2);
    bannerText->addWidget(bannerLabel_);
    bannerText->addWidget(PromptParts::label(closeHint(), PromptParts::TextStyle::callout,
                                             PromptParts::Tone::secondary, PromptParts::Wrap::yes));
    bannerRow->addLayout(bannerText, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(banner_);
    column->addWidget(view_, 1);

    // The model is the context object, so the connection ends with the model or the view,
    // whichever goes first.
    connect(view_, &TerminalView::bytesToSend, &model, [this](const QByteArray &bytes) {
        if (model_)
            model_->send(std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                   static_cast<std::size_t>(bytes.size())));
    });
    connect(view_, &TerminalView::sizeChanged, &model, &TerminalModel::resize);
    connect(view_, &TerminalView::titleChanged, &model, &TerminalModel::setTitle);
    connect(view_, &TerminalView::linkRequested, this,
            [](const QString &address) { TerminalLinks::open(address); });
    view_->setBracketedPasteSource([this] { return model_ && model_->bracketedPaste(); });
    view_->setConfirmPaste([this](const TerminalPaste::Review &review, std::function<void(bool)> answer) {
        askAboutPaste(review, std::move(answer));
    });

    // The filter sees a key press before the view does, which lets it take Return and Escape once
    // the session is closed.
    view_->installEventFilter(this);
    connect(&model, &TerminalModel::statusChanged, this, &TerminalWindow::followStatus);
    connect(&model, &TerminalModel::titleChanged, this, [this] {
        if (model_)
            setWindowTitle(model_->title());
    });
    // The signals above tell only of later changes, so title, status and size are each brought up
    // to date once by hand.
    setWindowTitle(model.title());
    followStatus();
    model.resize(view_->columns(), view_->rows());
    model.setView(view_);
}

TerminalWindow::~TerminalWindow()
{
    // The view is a child and is destroyed after this body, so the model must let go of it first.
    // After a closeEvent this is a second close() on the same model.
    if (model_) {
        model_->setView(nullptr);
        model_->close();
    }
}

QString TerminalWindow::bannerText() const
{
    return bannerLabel_->text();
}

QString TerminalWindow::closeHint()
{
    return tr("Press Return or Escape to close this window.");
}

bool TerminalWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A model that is gone counts as closed here. While the session is open, every key passes on
    // to the view.
    if (watched != view_ || event->type() != QEvent::KeyPress || (model_ && !model_->status().isClosed()))
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Enter on the number pad carries KeypadModifier, so that one is masked out; Shift+Return or
    // Ctrl+Shift+C still fails the test and reaches the view.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain ||
        (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Escape))
        return QWidget::eventFilter(watched, event);
    // Closed later, outside the view's own handling of the key.
    QTimer::singleShot(0, this, [this] { window()->close(); });
    // Swallows the key, so the view does not handle it as input as well.
    return true;
}

void TerminalWindow::followStatus()
{
    const bool closed = model_ && model_->status().isClosed();
    view_->setCursorShown(!closed);
    if (!closed) {
        banner_->hide();
        return;
    }
    // The model is known to exist here, since closed is true only with one.
    bannerLabel_->setText(model_->status().message.value_or(tr("The session ended.")));
    banner_->show();
}

void TerminalWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Focus is set from the event loop, after the show has been dealt with. By then the view may
    // be gone or its window hidden again, hence both checks.
    QTimer::singleShot(0, view_, [view = QPointer<TerminalView>(view_)] {
        if (view && view->window()->isVisible())
            view->setFocus(Qt::OtherFocusReason);
    });
}

// Qt sends this only to the widget being closed; inside a host window the destructor ends the
// session instead.
void TerminalWindow::closeEvent(QCloseEvent *event)
{
    if (model_)
        model_->close();
    QWidget::closeEvent(event);
}

QString TerminalWindow::pasteMessage(const TerminalPaste::Review &review)
{
    // Counts of 0 and 1 get the question without a number; 3 gives "Paste 3 lines into the
    // terminal?".
    if (review.lineCount < 2)
        return tr("Paste into the terminal?");
    return tr("Paste %1 lines into the terminal?").arg(review.lineCount);
}

QString TerminalWindow::pasteInformation(const TerminalPaste::Review &review)
{
    return review.removedControls
               ? tr("Control characters were removed from the text. A line break runs what "
                    "comes before it as soon as it arrives.")
               : tr("A line break runs what comes before it as soon as it arrives.");
}

// Returns at once; the answer comes immediately as false when a question is already open,
// otherwise when the box finishes.
void TerminalWindow::askAboutPaste(const TerminalPaste::Review &review, std::function<void(bool)> answer)
{
    if (pasteQuestion_) {
        answer(false); // one question at a time; the paste asked about meanwhile is dropped
        return;
    }
    auto *box =
        new QMessageBox(QMessageBox::Warning, QString(), pasteMessage(review), QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(pasteInformation(review));
    QPushButton *paste = box->addButton(tr("Paste"), QMessageBox::AcceptRole);
    box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(paste);
    box->setWindowModality(Qt::ApplicationModal);
    // Deleting the box on close also empties the weak pasteQuestion_, which lets the next paste
    // ask again.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only a click on Paste, or Return on it as the default, counts as yes; Cancel and Escape give
    // false.
    connect(box, &QMessageBox::finished, this,
            [box, paste, answer = std::move(answer)] { answer(box->clickedButton() == paste); });
    pasteQuestion_ = box;
    box->show(); // open() would make it window-modal
}

} // namespace corvane
