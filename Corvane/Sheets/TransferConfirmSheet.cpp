/*
 * Lays out a staged transfer as a question and turns the confirming click into one call that
 * carries the selected policy. The constructor takes over the transfer, adds the rows from top to
 * bottom, then subscribes to the panes and fills the route lines. The policy starts at the staged
 * value, is changed by the menu alone and is read at the click. Pane changes pass through
 * showRoute, which rewrites only the From and To lines; the items and the notes stay as they were
 * built.
 */
#include "Corvane/Sheets/TransferConfirmSheet.h"

#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace corvane {

namespace {

using PromptParts::TextStyle;
using PromptParts::Tone;
using PromptParts::Wrap;

// The rows between the title and the buttons are this wide.
constexpr int rowWidth = 400;

// The menu's order. Entries are added by walking this array, so a menu index is also an index
// here: 2 is `replace` in both. Reordering it changes the menu and the mapping together.
constexpr std::array policies{ConflictPolicy::ask, ConflictPolicy::skip, ConflictPolicy::replace,
                              ConflictPolicy::replaceIfNewer, ConflictPolicy::keepBoth};

// Reads the bytes as UTF-8.
QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}

// One item has a wording of its own; other counts, zero included, fill in the plural text. It is a
// free function because the constructor needs the title for the base class, before pending_
// exists.
QString sheetTitle(const PendingTransfer &pending)
{
    const qsizetype count = static_cast<qsizetype>(pending.names.size());
    if (pending.operation == TransferOperation::move)
        return count == 1 ? TransferConfirmSheet::tr("Move 1 item?")
                          : TransferConfirmSheet::tr("Move %1 items?").arg(count);
    return count == 1 ? TransferConfirmSheet::tr("Copy 1 item?")
                      : TransferConfirmSheet::tr("Copy %1 items?").arg(count);
}

// A line that is shortened to the width it is given: the Ignored policy keeps a long path or name
// from asking for more room than the row has.
ElidedLabel *elidedLine(Qt::TextElideMode mode, const QFont &font)
{
    auto *line = new ElidedLabel(mode);
    line->setFont(font);
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return line;
}

// Wraps a layout in a widget of the common width. The labels already in the layout have no parent
// until setLayout makes them children of the row. Margins are cleared so that the contents get the
// full 400.
QWidget *fixedWidthRow(QLayout *layout)
{
    auto *row = new QWidget;
    layout->setContentsMargins(0, 0, 0, 0);
    row->setLayout(layout);
    row->setFixedWidth(rowWidth);
    return row;
}

// The fixed width decides where the text wraps, so a long note grows in height and not in width.
QLabel *wrappingRow(const QString &text, TextStyle style, Tone tone)
{
    QLabel *label = PromptParts::label(text, style, tone, Wrap::yes);
    label->setFixedWidth(rowWidth);
    return label;
}

} // namespace

// The base class reads `pending` before it is moved from. After that the members follow in
// declaration order, so `policy_` has to read the moved-to `pending_`, and `pending_` must stay
// declared before it.
TransferConfirmSheet::TransferConfirmSheet(PendingTransfer pending, Confirm onConfirm, QWidget *parent)
    : SheetFrame(sheetTitle(pending), pending.operation == TransferOperation::move ? tr("Move") : tr("Copy"),
                 parent),
      pending_(std::move(pending)), onConfirm_(std::move(onConfirm)), policy_(pending_.policy)
{
    if (const std::size_t hidden = pending_.hiddenLeftOut; hidden > 0) {
        hiddenNote_ = wrappingRow(
            hidden == 1
                ? tr("1 hidden item in this folder is not included.")
                : tr("%1 hidden items in this folder are not included.").arg(static_cast<qsizetype>(hidden)),
            TextStyle::body, Tone::primary);
        addRow(hiddenNote_);
    }
    addRoute();
    addItems();
    addNamesQuestion();
    addRow(wrappingRow(pending_.operation == TransferOperation::move
                           ? tr("The source is removed only after the destination is confirmed. If that is "
                                "interrupted, both copies are kept and the queue says so.")
                           : tr("The source is never removed."),
                       TextStyle::caption, Tone::secondary));
    // The policy is read at the click, so the last menu choice counts. An empty callback is
    // allowed: the sheet then just closes as accepted.
    connect(confirmButton(), &QPushButton::clicked, this, [this] {
        if (onConfirm_)
            onConfirm_(policy_);
        accept();
    });
    // Comes after addRoute, since showRoute writes to the two labels made there. This first call
    // fills them; later ones come from the panes.
    followPanes();
    showRoute();
}

QString TransferConfirmSheet::title() const
{
    return sheetTitle(pending_);
}

// Gives the whole text, even where the line on screen is shortened.
QString TransferConfirmSheet::fromText() const
{
    return from_->fullText();
}

QString TransferConfirmSheet::toText() const
{
    return to_->fullText();
}

QStringList TransferConfirmSheet::itemTexts() const
{
    QStringList texts;
    for (const ElidedLabel *item : items_)
        texts.push_back(item->fullText());
    return texts;
}

QString TransferConfirmSheet::remainderText() const
{
    return remainder_ ? remainder_->text() : QString();
}

QString TransferConfirmSheet::displayName(const PaneModel &pane)
{
    return qt(pane.remoteTitle().value_or(pane.title()));
}

// The text after the switch covers a value that no case names: it gets an empty label.
QString TransferConfirmSheet::policyLabel(ConflictPolicy policy)
{
    switch (policy) {
    case ConflictPolicy::ask:
        return tr("Ask");
    case ConflictPolicy::skip:
        return tr("Skip");
    case ConflictPolicy::replace:
        return tr("Replace");
    case ConflictPolicy::replaceIfNewer:
        return tr("Replace if newer");
    case ConflictPolicy::keepBoth:
        return tr("Keep both");
    }
    return {};
}

void TransferConfirmSheet::addRoute()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    const QFont callout = PromptParts::font(TextStyle::callout);
    // Cutting on the left keeps the end of the path, which names the folder itself.
    from_ = elidedLine(Qt::ElideLeft, callout);
    to_ = elidedLine(Qt::ElideLeft, callout);
    int row = 0;
    for (auto [label, value] : {std::pair{tr("From"), from_}, std::pair{tr("To"), to_}}) {
        QLabel *name = PromptParts::label(label, TextStyle::callout, Tone::secondary, Wrap::no);
        grid->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    addRow(fixedWidthRow(grid));
}

// Shows full sources instead of bare names when the items do not come from the source pane's
// folder. With 7 names, five are listed and the last line reads "and 2 more"; with exactly 5 there
// is no such line. The size check also keeps the unsigned subtraction from wrapping round.
void TransferConfirmSheet::addItems()
{
    const std::vector<std::string> &listed = pending_.sourcesElsewhere ? pending_.sources : pending_.names;
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    const QFont monospaced = PromptParts::monospacedFont(TextStyle::caption);
    for (std::size_t index = 0; index < listed.size() && index < shownItemLimit; ++index) {
        ElidedLabel *item = elidedLine(Qt::ElideMiddle, monospaced);
        item->setFullText(qt(listed[index]));
        items_.push_back(item);
        column->addWidget(item);
    }
    if (pending_.names.size() > shownItemLimit) {
        const auto more = static_cast<qsizetype>(pending_.names.size() - shownItemLimit);
        remainder_ =
            PromptParts::label(tr("and %1 more").arg(more), TextStyle::caption, Tone::secondary, Wrap::no);
        column->addWidget(remainder_);
    }
    addRow(fixedWidthRow(column));
}

void TransferConfirmSheet::addNamesQuestion()
{
    // Returning here leaves the menu and the availability line null, and `policy_` keeps the
    // staged value, which is still what confirming hands on.
    if (pending_.isCopyIntoSameFolder()) {
        sameFolderNote_ =
            wrappingRow(tr("Both panes show this folder. Each item is copied beside itself under "
                           "the next free name, such as “report 2.txt”."),
                        TextStyle::callout, Tone::primary);
        addRow(sameFolderNote_);
        return;
    }
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *question = new QHBoxLayout;
    question->setSpacing(8);
    QLabel *label =
        PromptParts::label(tr("If a name is already there"), TextStyle::body, Tone::primary, Wrap::no);
    question->addWidget(label);
    policyMenu_ = new QComboBox;
    policyMenu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    policyMenu_->setAccessibleName(label->text());
    label->setBuddy(policyMenu_);
    for (ConflictPolicy policy : policies)
        policyMenu_->addItem(policyLabel(policy));
    // Filling the menu and selecting the staged policy both happen before the connection below.
    // The first entry added to an empty combo box becomes current, so an earlier connection would
    // have overwritten `policy_` with `ask`.
    policyMenu_->setCurrentIndex(static_cast<int>(std::ranges::find(policies, policy_) - policies.begin()));
    connect(policyMenu_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A combo box reports -1 when nothing is selected; the range check keeps that from
        // indexing the array.
        if (index >= 0 && index < static_cast<int>(policies.size()))
            policy_ = policies[static_cast<std::size_t>(index)];
    });
    question->addWidget(policyMenu_);
    question->addStretch(1);
    column->addLayout(question);
    // Three cases: no value means the destination's names are not known and adds no line, an empty
    // list gives the grey note, and a list of 3 gives the orange line ending in 3.
    if (pending_.alreadyThere) {
        const auto count = static_cast<qsizetype>(pending_.alreadyThere->size());
        if (count > 0) {
            availability_ =
                PromptParts::label(tr("Already in the destination, as last listed: %1").arg(count),
                                   TextStyle::caption, Tone::primary, Wrap::yes);
            QPalette orange = availability_->palette();
            orange.setColor(QPalette::WindowText, PromptParts::warningColor);
            availability_->setPalette(orange);
        } else {
            availability_ = PromptParts::label(tr("None of these names is in the destination as last listed. "
                                                  "Files inside folders can still meet one."),
                                               TextStyle::caption, Tone::secondary, Wrap::yes);
        }
        column->addWidget(availability_);
    }
    addRow(fixedWidthRow(column));
}

// Only the two fields that can alter the route trigger a rewrite. With `this` as the context
// object, the connections end when the sheet is destroyed.
void TransferConfirmSheet::followPanes()
{
    const auto follow = [this](PaneModel *pane) {
        if (!pane)
            return;
        connect(pane, &PaneModel::changed, this, [this](PaneModel::Field field) {
            if (field == PaneModel::Field::remoteTitle || field == PaneModel::Field::location)
                showRoute();
        });
    };
    follow(pending_.source.data());
    // When both sides are the same pane, a second connection would only rewrite the lines twice
    // for each change.
    if (pending_.destination != pending_.source)
        follow(pending_.destination.data());
}

// A pane pointer that is null leaves its line with the text last written. For items from elsewhere
// the From line gives the pane's name alone, because the item rows already carry their full
// sources.
void TransferConfirmSheet::showRoute()
{
    const QString dash = QStringLiteral(" — ");
    if (const PaneModel *source = pending_.source.data())
        from_->setFullText(pending_.sourcesElsewhere ? displayName(*source)
                                                     : displayName(*source) + dash + qt(source->location()));
    // The folder the job writes to: the one recorded at staging, wherever the pane has gone since.
    if (const PaneModel *destination = pending_.destination.data())
        to_->setFullText(displayName(*destination) + dash + qt(pending_.destinationLocation));
}

} // namespace corvane
