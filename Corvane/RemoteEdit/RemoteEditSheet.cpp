/*
 * Builds the dialog once, then refreshes its rows or its notice whenever the model signals a
 * change in them. A press on a row's button arrives in choose, which passes it to the model; only
 * discarding takes longer, through requestDiscard, which waits for a check of the copy, and
 * askDiscard, which may put a question to the user. An item can vanish during either wait, so both
 * continuations keep a QPointer to it and look it up again with live before they act.
 */
#include "Corvane/RemoteEdit/RemoteEditSheet.h"

#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

using Choice = RemoteEditRow::Choice;
using PromptParts::TextStyle;
using PromptParts::Tone;

} // namespace

RemoteEditSheet::RemoteEditSheet(RemoteEditModel &model, QWidget *parent) : QDialog(parent), model_(model)
{
    setWindowTitle(titleText());
    setFixedSize(width, height);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(
        PromptParts::label(titleText(), TextStyle::headline, Tone::primary, PromptParts::Wrap::no));

    // The inset list: rows on the base colour in a framed, scrolling box, a line between two rows.
    list_ = new QScrollArea;
    list_->setWidgetResizable(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setFrameShape(QFrame::StyledPanel);
    list_->setBackgroundRole(QPalette::Base);
    auto *rowsArea = new QWidget;
    rowsArea->setBackgroundRole(QPalette::Base);
    listRows_ = new QVBoxLayout(rowsArea);
    listRows_->setContentsMargins(0, 0, 0, 0);
    listRows_->setSpacing(0);
    list_->setWidget(rowsArea);
    // The list and the explanation both take stretch 1. showItems makes exactly one of them
    // visible, so whichever shows fills the space above the notice.
    column->addWidget(list_, 1);

    empty_ = PromptParts::label(emptyText(), TextStyle::callout, Tone::secondary);
    empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(empty_, 1);

    message_ = PromptParts::label(QString(), TextStyle::caption);
    QPalette orange = message_->palette();
    orange.setColor(QPalette::WindowText, PromptParts::warningColor);
    message_->setPalette(orange);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message_);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    close_ = PromptParts::button(tr("Close"));
    buttons->addWidget(close_);
    column->addLayout(buttons);
    // QDialog answers Escape with reject(); with no default button, Return presses nothing.
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);

    // The sheet is the context object, so the connection ends with it and the lambda cannot run on
    // a destroyed sheet.
    connect(&model_, &RemoteEditModel::changed, this, [this](RemoteEditModel::Field field) {
        if (field == RemoteEditModel::Field::items)
            showItems();
        else if (field == RemoteEditModel::Field::message)
            showMessage();
    });
    // The signal reports later changes only, so the state the model already has is shown by hand
    // here.
    showItems();
    showMessage();
}

RemoteEditSheet::~RemoteEditSheet() = default;

QString RemoteEditSheet::titleText()
{
    return tr("Files being edited on servers");
}

QString RemoteEditSheet::emptyText()
{
    return tr("Nothing is being edited. Press the edit key on a file in a server's pane to open it in your "
              "own editor; Corvane sends it back when you save.");
}

QString RemoteEditSheet::discardTitle(const QString &name)
{
    return tr("Discard your changes to %1?").arg(name);
}

QString RemoteEditSheet::discardMessage()
{
    return tr("The copy on this computer holds edits that were never sent to the server. They cannot be "
              "recovered.");
}

QList<RemoteEditRow *> RemoteEditSheet::rows() const
{
    return rows_;
}

// Matches by address, not by content: two items with equal sessions would still have a row each.
RemoteEditRow *RemoteEditSheet::row(const RemoteEditItem &item) const
{
    const auto found =
        std::ranges::find_if(rows_, [&](const RemoteEditRow *row) { return &row->item() == &item; });
    return found == rows_.end() ? nullptr : *found;
}

RemoteEditItem *RemoteEditSheet::discarding() const
{
    return live(discarding_);
}

// Two tests are needed: the QPointer turns null only when the object is destroyed, while an item
// that has left the model's list but still exists is caught by the search.
RemoteEditItem *RemoteEditSheet::live(const QPointer<RemoteEditItem> &item) const
{
    if (!item || std::ranges::find(model_.items(), item.data()) == model_.items().end())
        return nullptr;
    return item.data();
}

void RemoteEditSheet::showItems()
{
    // Rows of items that went leave now, before their items are deleted; the rest keep their widgets (and
    // the focus) and are laid out again in the model's order, a divider between two.
    QList<RemoteEditRow *> ordered;
    // With rows for A and B and a model that now lists B and C, B keeps its widget, C gets a new
    // one and A is left out of the new order.
    for (RemoteEditItem *item : model_.items()) {
        RemoteEditRow *kept = row(*item);
        ordered.append(kept ? kept : new RemoteEditRow(*item, [this](RemoteEditItem &chosen, Choice choice) {
            choose(chosen, choice);
        }));
    }
    for (RemoteEditRow *old : rows_)
        if (!ordered.contains(old)) {
            // deleteLater takes effect only once control is back in the event loop; hidden, the
            // row does not linger on screen until then.
            old->hide();
            old->deleteLater(); // its button may be the one whose press led here
        }
    // takeAt gives up the layout item but leaves its widget a child of the list, so the dividers
    // have to be deleted here or they would pile up with each change. Rows are spared, and the
    // final stretch has no widget, so only its item goes.
    while (QLayoutItem *laid = listRows_->takeAt(0)) {
        if (QWidget *widget = laid->widget(); widget && !qobject_cast<RemoteEditRow *>(widget))
            delete widget; // a divider
        delete laid;
    }
    for (RemoteEditRow *shown : ordered) {
        if (shown != ordered.front())
            listRows_->addWidget(PromptParts::divider());
        listRows_->addWidget(shown);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    listRows_->addStretch(1);
    // Replaced last, because the lookup through row and the search for departed rows above both
    // need the previous list.
    rows_ = ordered;

    const bool empty = rows_.isEmpty();
    list_->setVisible(!empty);
    empty_->setVisible(empty);
}

void RemoteEditSheet::showMessage()
{
    const std::optional<QString> &message = model_.message();
    message_->setText(message.value_or(QString()));
    message_->setVisible(message.has_value());
}

void RemoteEditSheet::choose(RemoteEditItem &item, Choice choice)
{
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // Choice that has no case here.
    switch (choice) {
    case Choice::openAgain:
        model_.open(item);
        return;
    case Choice::done:
        model_.finishEditing(item);
        return;
    case Choice::sendNow:
        model_.checkAndSend(item);
        return;
    case Choice::replaceTheirs:
    case Choice::putBack:
        model_.sendMine(item);
        return;
    case Choice::keepBoth:
        model_.keepBoth(item);
        return;
    case Choice::discard:
        requestDiscard(item);
        return;
    }
}

void RemoteEditSheet::requestDiscard(RemoteEditItem &item)
{
    // The answer comes later, so the lambda holds a QPointer and not the reference, which could
    // dangle by then.
    whenResult(model_.hasUnsentChanges(item), this, [this, pressed = QPointer(&item)](Outcome<bool> changes) {
        RemoteEditItem *item = live(pressed);
        if (!item)
            return;
        // A copy whose state is unknown may hold edits: it is asked about too.
        if (!changes.succeeded() || changes.value())
            askDiscard(*item);
        else
            model_.stopEditing(*item);
    });
}

void RemoteEditSheet::askDiscard(RemoteEditItem &item)
{
    // reject emits finished before it returns, so the old question's handler clears both fields
    // here, ahead of their new values below. No button was clicked, so the old item is left alone.
    if (discardQuestion_)
        discardQuestion_->reject(); // the latest press is the one asked about
    auto *question =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvane"),
                        discardTitle(RemoteEditRow::fileName(item.session())), QMessageBox::NoButton, this);
    // The title contains a file name, which has to appear literally even if it looks like HTML.
    question->setTextFormat(Qt::PlainText);
    PromptParts::setPlainInformativeText(*question, discardMessage());
    QPushButton *discard = question->addButton(tr("Discard my changes"), QMessageBox::DestructiveRole);
    // Push buttons in a dialog answer Return while they have the focus unless this is off; now
    // Return goes to Cancel even then.
    discard->setAutoDefault(false);
    PromptParts::styleDestructive(*discard);
    QPushButton *cancel = question->addButton(tr("Cancel"), QMessageBox::RejectRole);
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    discarding_ = &item;
    discardQuestion_ = question;
    connect(question, &QMessageBox::finished, this, [this, question, discard, asked = QPointer(&item)] {
        // The fields are shared by successive questions, so a question clears them only while they
        // are still its own.
        if (discardQuestion_ == question) {
            discardQuestion_ = nullptr;
            discarding_ = nullptr;
        }
        if (question->clickedButton() == discard)
            if (RemoteEditItem *item = live(asked))
                model_.stopEditing(*item);
    });
    // open returns at once; the answer arrives through finished.
    question->open();
}

} // namespace corvane
