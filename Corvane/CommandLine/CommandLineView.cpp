/*
 * Shows the command line: an input row with folder, field and history, and above it a panel with
 * the last command's output. The model owns the state; typing, buttons and keys call into it, and
 * its signals bring the widgets up to date through showOutput, fillHistoryMenu and takeFocus.
 * Submitting and hiding are left to the caller's Actions. Both halves must be built before the
 * signals are connected and the first refresh runs, since these use the widgets without checking
 * them.
 */
#include "Corvane/CommandLine/CommandLineView.h"

#include "Corvane/CommandLine/CommandLineModel.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

using PromptParts::TextStyle;
using PromptParts::Tone;

namespace {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

QToolButton *plainButton(const QString &symbol, const QString &label)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol));
    button->setToolTip(label);
    button->setAccessibleName(label);
    // A click on the button leaves the focus in the field. Otherwise the field's focus loss would
    // make eventFilter ask for the focus to return to the panes.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The output text, 10 points in from the left and right edges (6 of margin around the viewport, 4 of the
// document's own), with the scroll bar at the edge. A scroll area's contents margins do not move its
// viewport.
class OutputText final : public QPlainTextEdit {
public:
    OutputText()
    {
        document()->setDocumentMargin(4);
        setViewportMargins(6, 0, 6, 0);
    }
};

// Works on a copy of the label's palette, so its other colours stay as they were.
void setTone(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// The model is held by reference and must outlive the view.
CommandLineView::CommandLineView(CommandLineModel &line, Actions actions, QWidget *parent)
    : QWidget(parent), line_(line), actions_(std::move(actions))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    buildOutputPanel();
    stack->addWidget(outputPanel_);
    stack->addLayout(buildInputRow());

    // textEdited fires for the user's edits but not for setText, so text that comes from the model
    // is not sent back to it.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &text) { line_.setText(text); });
    connect(&line_, &CommandLineModel::textChanged, this, [this] {
        // While the user types, the model echoes the same text. Setting it again would throw the
        // cursor to the end of the field, so equal text is left alone.
        if (field_->text() != line_.text())
            field_->setText(line_.text());
    });
    connect(&line_, &CommandLineModel::outputChanged, this, &CommandLineView::showOutput);
    connect(&line_, &CommandLineModel::historyChanged, this, &CommandLineView::fillHistoryMenu);
    connect(&line_, &CommandLineModel::focusRequestChanged, this, &CommandLineView::takeFocus);
    // The signals report changes alone, so what the model already holds is fetched once by hand.
    field_->setText(line_.text());
    fillHistoryMenu();
    showOutput();
}

// The last command's output under a header with its state, Stop and Close.
void CommandLineView::buildOutputPanel()
{
    outputPanel_ = new QWidget;
    auto *panel = new QVBoxLayout(outputPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(10, 4, 10, 4);
    headerRow->setSpacing(8);
    header_ = new QLabel;
    header_->setTextFormat(Qt::PlainText);
    header_->setFont(PromptParts::monospacedFont(TextStyle::caption));
    // The label's own width is ignored, so a long command line cannot widen the window. It takes
    // the space that is left, and showHeader shortens the text to fit.
    header_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    headerRow->addWidget(header_, 1);
    busy_ = new BusyIndicator;
    headerRow->addWidget(busy_);
    status_ = PromptParts::label(QString(), TextStyle::caption, Tone::secondary, PromptParts::Wrap::no);
    headerRow->addWidget(status_);
    stop_ = PromptParts::button(QStringLiteral("Stop"));
    // Like the plain buttons, Stop does not take the focus, so typing can go on after a click.
    stop_->setFocusPolicy(Qt::NoFocus);
    connect(stop_, &QPushButton::clicked, this, [this] { line_.stop(); });
    headerRow->addWidget(stop_);
    closeOutput_ = plainButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Close the output"));
    // Drops the tooltip that plainButton set; the accessible name stays.
    closeOutput_->setToolTip(QString());
    connect(closeOutput_, &QToolButton::clicked, this, [this] { line_.closeOutput(); });
    headerRow->addWidget(closeOutput_);
    panel->addLayout(headerRow);
    panel->addWidget(divider());
    trimmedNote_ =
        PromptParts::label(QStringLiteral("Earlier output was dropped; the last 256 KB are shown."),
                           TextStyle::caption, Tone::secondary, PromptParts::Wrap::no);
    trimmedNote_->setContentsMargins(10, 4, 10, 0);
    panel->addWidget(trimmedNote_);
    output_ = new OutputText;
    output_->setReadOnly(true);
    output_->setFixedHeight(outputHeight);
    output_->setFrameShape(QFrame::NoFrame);
    output_->setFont(PromptParts::monospacedFont(TextStyle::caption));
    // A bar that is shown at all times keeps the text width constant, so lines do not wrap anew
    // when the output outgrows the panel.
    output_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A click may focus the text, for selecting and copying, but Tab passes it by.
    output_->setFocusPolicy(Qt::ClickFocus);
    // Lines wrap at the edge as in a terminal. Wrapping at word boundaries searches each long line to its
    // end for a break for every row it lays out: 256 KB without a space took seconds on the GUI thread.
    output_->setWordWrapMode(QTextOption::WrapAnywhere);
    output_->setBackgroundVisible(false);
    // With no fill of its own, the text lies on the window colour that the constructor sets for
    // the whole view.
    output_->viewport()->setAutoFillBackground(false);
    panel->addWidget(output_);
    panel->addWidget(divider());
}

// The folder, the prompt, the field, the history and Hide.
QHBoxLayout *CommandLineView::buildInputRow()
{
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(10, 5, 10, 5);
    inputRow->setSpacing(6);
    folder_ = PromptParts::label(QString(), TextStyle::callout, Tone::secondary, PromptParts::Wrap::no);
    folder_->setFont(PromptParts::monospacedFont(TextStyle::callout));
    folder_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    folder_->setMaximumWidth(folderLabelWidth);
    inputRow->addWidget(folder_);
    auto *prompt =
        PromptParts::label(QStringLiteral("\u203A"), TextStyle::body, Tone::secondary, PromptParts::Wrap::no);
    prompt->setAccessibleName(QString());
    inputRow->addWidget(prompt);
    field_ = new QLineEdit;
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Run in this folder \u2014 a path goes there"));
    field_->setFont(PromptParts::monospacedFont(TextStyle::body));
    field_->setAccessibleName(QStringLiteral("Command line"));
    field_->setToolTip(QString());
    // Routes the field's events through eventFilter first, which handles the keys and the loss of
    // focus.
    field_->installEventFilter(this);
    inputRow->addWidget(field_, 1);
    historyButton_ = plainButton(QStringLiteral("clock.arrow.circlepath"), QString());
    historyButton_->setToolTip(
        QStringLiteral("Earlier commands. A command that begins with a space is not kept."));
    historyButton_->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow that Qt draws on a tool button with a menu.
    historyButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    historyMenu_ = new QMenu(historyButton_);
    historyButton_->setMenu(historyMenu_);
    // The menu is filled again just before it opens, in addition to the refresh on historyChanged.
    connect(historyMenu_, &QMenu::aboutToShow, this, &CommandLineView::fillHistoryMenu);
    inputRow->addWidget(historyButton_);
    hide_ = plainButton(QStringLiteral("xmark"), QStringLiteral("Hide the command line"));
    connect(hide_, &QToolButton::clicked, this, [this] {
        if (actions_.hide)
            actions_.hide();
    });
    inputRow->addWidget(hide_);
    return inputRow;
}

void CommandLineView::setFolder(const QString &path)
{
    folderPath_ = path;
    // Takes the part after the last slash: /srv/data shows as data. The root has nothing after its
    // slash and shows as "/". The full path is in the tooltip.
    QString name = path.section(u'/', -1);
    if (name.isEmpty())
        name = QStringLiteral("/");
    folder_->setText(folder_->fontMetrics().elidedText(name, Qt::ElideMiddle, folderLabelWidth));
    folder_->setToolTip(path);
}

// Brings the whole panel in line with the model and may be called at any time. outputChanged
// stands for changes of the output, the run state and the result alike, so all of them are read
// again here.
void CommandLineView::showOutput()
{
    const bool running = line_.isRunning();
    // The model keeps the last line after the command ends, so the panel stays open until
    // closeOutput resets it.
    outputPanel_->setVisible(running || line_.lastLine());
    busy_->setVisible(running);
    stop_->setVisible(running);
    closeOutput_->setVisible(!running);

    QString status;
    QColor color = PromptParts::secondaryColor(palette());
    // The order of the cases matters. A running command has no status text, since the busy
    // indicator stands for it. A stopped command can also have an exit status, so the stop is
    // tested first and shows "Stopped" rather than "Exit" with a number.
    if (running) {
    } else if (line_.failure()) {
        status = *line_.failure();
        color = PromptParts::warningColor;
    } else if (line_.wasStopped()) {
        status = QStringLiteral("Stopped");
    } else if (const auto code = line_.lastStatus()) {
        status = *code == 0 ? QStringLiteral("Done") : QStringLiteral("Exit %1").arg(*code);
        if (*code != 0)
            color = PromptParts::warningColor;
    }
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
    setTone(status_, color);

    trimmedNote_->setVisible(line_.outputWasTrimmed());
    // A finished command without output is shown as one space, while a running one starts from
    // empty text, which also wipes the previous command's output.
    const QString shown = line_.output().isEmpty() && !running ? QStringLiteral(" ") : line_.output();
    if (shown != shownOutput_) {
        // Output that grew at its end is added at the end; anything else is shown anew.
        if (!shownOutput_.isEmpty() && shown.size() > shownOutput_.size() && shown.startsWith(shownOutput_)) {
            // With "ab" shown and "abc" new, just "c" is inserted, which spares laying out the
            // whole text again. Once the model drops bytes from the front, the new text as a rule
            // no longer starts with the old, and the other branch replaces it. The cursor can edit
            // the document although the widget is read-only for the user.
            QTextCursor end(output_->document());
            end.movePosition(QTextCursor::End);
            end.insertText(shown.mid(shownOutput_.size()));
        } else {
            output_->setPlainText(shown);
        }
        shownOutput_ = shown;
    }
    // Follows the newest output, also when the user had scrolled up.
    output_->verticalScrollBar()->setValue(output_->verticalScrollBar()->maximum());
    showHeader();
}

// The shortened text depends on the label's current width, so this runs on resizing as well as on
// new output. It starts from the model's full line, so a wider label gets the hidden part back.
void CommandLineView::showHeader()
{
    const QString text = QStringLiteral("$ ") + line_.lastLine().value_or(QString());
    header_->setText(header_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(header_->width(), 0)));
    header_->setToolTip(QString());
}

void CommandLineView::fillHistoryMenu()
{
    // Clearing also deletes the actions the menu owns, and their connections go with them, so
    // refilling leaves no old handlers behind.
    historyMenu_->clear();
    const auto &entries = line_.history().entries();
    if (entries.empty())
        historyMenu_->addAction(QStringLiteral("No history yet"))->setEnabled(false);
    const auto shown = std::min<std::size_t>(entries.size(), historyMenuLength);
    for (std::size_t index = 0; index < shown; ++index) {
        // Entries are stored oldest first and listed newest first: with three entries, index 0
        // reads entries[2]. The handler below gets its own copy of the text, so it does not depend
        // on the history staying unchanged.
        const QString entry = QString::fromStdString(entries[entries.size() - 1 - index]);
        // Plain text: an "&" in a command is not a mnemonic.
        QString title = entry;
        // Qt shows a doubled "&" as one, so "a && b" is passed as "a &&&& b". The untouched entry
        // is what goes into the field.
        title.replace(u'&', QStringLiteral("&&"));
        // Choosing an entry puts it in the field to be edited or submitted; it does not run it.
        connect(historyMenu_->addAction(title), &QAction::triggered, this, [this, entry] {
            line_.setText(entry);
            line_.requestFocus();
        });
    }
    historyMenu_->addSeparator();
    auto *clear = historyMenu_->addAction(QStringLiteral("Clear history"));
    clear->setEnabled(!entries.empty());
    connect(clear, &QAction::triggered, this, [this] { line_.clearHistory(); });
}

void CommandLineView::takeFocus()
{
    field_->setFocus(Qt::OtherFocusReason);
    // The request is met, so the flag is cleared; left set, it would take the focus again the next
    // time the view is shown.
    line_.setWantsFocusOnAppear(false);
}

void CommandLineView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Covers a focus request made while the view was hidden or not yet built. The flag is used up
    // here, so a later show leaves the focus where it is.
    if (line_.wantsFocusOnAppear())
        field_->setFocus(Qt::OtherFocusReason);
    line_.setWantsFocusOnAppear(false);
}

void CommandLineView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The header's width may have changed, so its text is shortened anew.
    showHeader();
}

// Returning true keeps an event from the field. Key presses that handleKey does not use, and focus
// changes, still reach it.
bool CommandLineView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_) {
        if (event->type() == QEvent::KeyPress)
            return handleKey(static_cast<QKeyEvent *>(event)->key());
        if (event->type() == QEvent::ShortcutOverride) {
            // Escape and the arrows belong to the field, never to a window shortcut.
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) {
                // Accepting the override makes Qt deliver the key as an ordinary key press, which
                // then comes back through this filter to handleKey.
                event->accept();
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // Opening a menu or switching to another window takes the focus for a while, and Qt
            // gives it back afterwards. Other losses, such as Tab or a click elsewhere, ask for
            // the focus to return to the panes.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                line_.requestReturnFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Gives whether the key was used up. Modifiers are not looked at, so Shift+Up also steps through
// the history.
bool CommandLineView::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (actions_.submit)
            actions_.submit();
        // The key counts as used even without a submit action, so the field does not see it.
        return true;
    case Qt::Key_Up:
        line_.previousFromHistory();
        return true;
    case Qt::Key_Down:
        line_.nextFromHistory();
        return true;
    case Qt::Key_Escape:
        // One press does one thing, in this order: stop the command, clear the text, hide the
        // view. With a command running and "ls" in the field, the first press stops the command
        // and keeps "ls"; once it has ended, the next clears the field and a third hides the view.
        if (line_.isRunning())
            line_.stop();
        else if (!line_.text().isEmpty())
            line_.setText(QString());
        else if (actions_.hide)
            actions_.hide();
        return true;
    // Other keys go on to the field as normal typing.
    default:
        return false;
    }
}

} // namespace corvane
