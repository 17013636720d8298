/*
 * Builds a fixed-width widget from an explanation: the title on top, a two-column form of its
 * labelled lines below and, behind a divider, the optional widget handed in by the caller. The
 * constructor does all the work in one pass; while it lays the lines out it gathers the same words
 * into the string that text() returns, so the two cannot drift apart.
 */
#include "Corvane/Queue/QueueRowDetails.h"

#include "Corvane/Widgets/PromptParts.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

namespace {

using PromptParts::TextStyle;

constexpr int detailsWidth = 420;
constexpr int margin = 14;

} // namespace

QueueRowDetails::QueueRowDetails(const QueueRowText::Explanation &explanation, QWidget *modelPart,
                                 QWidget *parent)
    : QWidget(parent), modelPart_(modelPart)
{
    // Of a fixed width, so that the lines wrap to it and the height follows them.
    setFixedWidth(detailsWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(8);

    title_ = PromptParts::label(explanation.title, TextStyle::headline);
    column->addWidget(title_);
    QStringList said{explanation.title};

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const auto &[name, text] : explanation.lines) {
        QLabel *label =
            PromptParts::label(name, TextStyle::caption, PromptParts::Tone::secondary, PromptParts::Wrap::no);
        QLabel *value = PromptParts::label(text, TextStyle::body);
        // File names and paths come in as they are; as plain text, a name such as "<b>.txt" shows
        // its own characters instead of being read as markup.
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A path longer than the line breaks where it must.
        value->setWordWrap(true);
        form->addRow(label, value);
        said << name + QStringLiteral(": ") + text;
    }
    column->addLayout(form);
    text_ = said.join(QLatin1Char('\n'));

    if (modelPart_) {
        // Adding the part to this widget's layout makes it a child, so it is deleted along with
        // the details.
        column->addWidget(PromptParts::divider(Qt::Horizontal));
        column->addWidget(modelPart_);
    }
}

} // namespace corvane
