/*
 * Builds the keyboard reference dialog from a finished text. makeKeyReferenceSheet turns the
 * current bindings into that text, and the constructor lays it out under the headline with the
 * closing button below. The sheet holds a plain copy, so bindings changed while it is open do not
 * alter it.
 */
#include "Corvane/Keyboard/KeyReferenceSheet.h"

#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

using PromptParts::TextStyle;

KeyReferenceSheet::KeyReferenceSheet(const QString &text, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(headline());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(PromptParts::label(headline(), TextStyle::headline, PromptParts::Tone::primary,
                                         PromptParts::Wrap::no));

    text_ = new QPlainTextEdit;
    text_->setReadOnly(true);
    // Comes after setReadOnly, which sets interaction flags of its own that would otherwise
    // replace these.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFont(PromptParts::monospacedFont(TextStyle::body));
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A word longer than the line is broken inside, since without a horizontal scroll bar its end
    // could not be reached.
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the wrap width the same for short and long texts.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setMinimumSize(minimumTextSize);
    text_->setPlainText(text);
    column->addWidget(text_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    done_ = new QPushButton(tr("Done"));
    // Return presses the default button; QDialog answers Escape with reject(), which closes it alike.
    done_->setDefault(true);
    buttons->addWidget(done_);
    column->addLayout(buttons);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
}

QString KeyReferenceSheet::headline()
{
    return tr("Keyboard reference");
}

KeyReferenceSheet *makeKeyReferenceSheet(const ShortcutsModel &shortcuts, QWidget *parent)
{
    return new KeyReferenceSheet(QString::fromStdString(shortcuts.bindings().referenceText()), parent);
}

} // namespace corvane
