#include "Corvane/Sheets/CommentSheet.h"

#include "Corvane/Widgets/PromptParts.h"
#include "LocalFS/FinderComment.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace corvane {

using PromptParts::TextStyle;
using PromptParts::Tone;

CommentSheet::CommentSheet(const QString &name, const QString &text, Save onSave, QWidget *parent)
    : SheetFrame(tr("Comment on %1").arg(name), tr("Save"), parent), onSave_(std::move(onSave))
{
    // One line, shortened in the middle, whatever the name.
    QLabel *title = titleLabel();
    title->setText(title->fontMetrics().elidedText(title->text(), Qt::ElideMiddle, fieldWidth));

    edit_ = new QPlainTextEdit(this);
    edit_->setPlaceholderText(tr("Comment"));
    edit_->setAccessibleName(tr("Comment"));
    edit_->setFixedWidth(fieldWidth);
    edit_->setTabChangesFocus(true);
    edit_->setPlainText(text);
    edit_->installEventFilter(this);
    connect(edit_->document(), &QTextDocument::contentsChanged, this, &CommentSheet::fitField);
    addRow(edit_);

    hint_ = PromptParts::label(
        tr("File managers show this in the file's properties. Leave it empty to remove it."),
        TextStyle::caption, Tone::secondary);
    hint_->setParent(this);
    addRow(hint_);
    failureLabel()->setFont(PromptParts::font(TextStyle::callout));

    connect(confirmButton(), &QPushButton::clicked, this,
            [this] { runAction([onSave = onSave_, typed = this->text()] { return onSave(typed); }); });
    fitField();
    edit_->setFocus();
}

QString CommentSheet::text() const
{
    // The raw text, not toPlainText(), which turns no-break spaces into spaces.
    QString raw = edit_->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

void CommentSheet::fitField()
{
    // The field lays out only the lines it shows, so the lines of the whole text are measured here, with the
    // field's font, wrapping and text width (the width without a scroll bar: one shows only past the most).
    const QTextDocument *document = edit_->document();
    const qreal margin = document->documentMargin();
    const qreal width = edit_->width() - 2 * edit_->frameWidth() - 2 * margin;
    int lines = 0;
    int lineHeight = edit_->fontMetrics().height();
    for (QTextBlock block = document->begin(); block.isValid() && lines <= mostLines; block = block.next()) {
        QTextLayout layout(block.text(), edit_->font());
        layout.setTextOption(document->defaultTextOption());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true); // as the field lays its lines out
            line.setLineWidth(width);
            // Whole pixels, as the field places its lines.
            lineHeight = static_cast<int>(std::ceil(line.height()));
            ++lines;
        }
        layout.endLayout();
    }
    const int shown = std::clamp(lines, fewestLines, mostLines);
    if (shown == shownLines_)
        return;
    shownLines_ = shown;
    // One pixel more than the lines and their margins: the field shows a scroll bar unless its last line
    // ends above the bottom margin.
    edit_->setFixedHeight(shown * lineHeight + static_cast<int>(std::ceil(2 * margin)) + 1 +
                          2 * edit_->frameWidth());
    adjustSize();
}

bool CommentSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))
                edit_->insertPlainText(QStringLiteral("\n"));
            else
                confirmButton()->click();
            return true;
        }
    }
    return SheetFrame::eventFilter(watched, event);
}

CommentSheet::Save CommentSheet::savingTo(std::optional<std::string> path)
{
    return [path = std::move(path)](const QString &text) -> std::optional<QString> {
        if (!path)
            return tr("That name cannot be used.");
        try {
            FinderComment::write(text.toStdString(), *path);
            return std::nullopt;
        } catch (const std::system_error &error) {
            return QString::fromStdString(error.code().message());
        }
    };
}

} // namespace corvane
