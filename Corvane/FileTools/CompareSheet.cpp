/*
 * Shows the state of a CompareModel in a sheet of fixed size and keeps it current while the
 * comparison runs. The constructor builds the widgets, connects to the model's signal and fills
 * them once from the present state. After that each change goes through update(), which rewrites
 * verdict, note, placeholder and footer, while the list is refilled only when the rows themselves
 * changed. The first showing starts the comparison and done() cancels it.
 */
#include "Corvane/FileTools/CompareSheet.h"

#include "Corvane/FileTools/CompareRows.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Sheets/ToolSheetParts.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"
#include "TransferCore/Listing/ByteCountText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPushButton>

namespace corvane {

namespace {

using Kind = FileComparison::Verdict::Kind;

// The phrase for a missing size is worded to fit into the "%1 against %2" sentence of the verdict.
QString sizeText(const std::optional<std::int64_t> &bytes)
{
    if (!bytes)
        return CompareSheet::tr("an unknown size");
    return QString::fromStdString(byteCountText(*bytes, QLocale().decimalPoint().toStdString()));
}

ElidedLabel *nameLabel(const std::string &name)
{
    // Made without a parent: the caller has to put it into a layout, which hands it to the sheet.
    auto *label = new ElidedLabel(Qt::ElideMiddle);
    label->setFont(PromptParts::font(PromptParts::TextStyle::callout));
    label->setFullText(QString::fromStdString(name));
    // As wide as the name, narrower (losing its middle) when both do not fit.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, PromptParts::secondaryColor(palette));
    label->setPalette(palette);
    return label;
}

} // namespace

CompareSheet::VerdictLine CompareSheet::verdictLine(const std::optional<FileComparison::Verdict> &verdict,
                                                    bool working)
{
    using Tone = VerdictLine::Tone;
    // `working` counts only while there is no verdict; once there is one, it decides alone.
    if (!verdict)
        return {working ? tr("Reading both files…") : tr("Not compared yet."), QStringLiteral("clock"),
                Tone::secondary};
    switch (verdict->kind) {
    case Kind::identical:
        return {tr("Identical — every byte of both files was read and compared."),
                QStringLiteral("equal.circle"), Tone::success};
    case Kind::differentSizes:
        // Both sizes go into one arg() call, which fills the two places in a single pass, so
        // nothing in the first text can be taken for a placeholder.
        return {tr("Different sizes: %1 against %2.").arg(sizeText(verdict->left), sizeText(verdict->right)),
                QStringLiteral("exclamationmark.circle"), Tone::warning};
    case Kind::firstDifference:
        // The offset appears as the comparison gives it, with nothing added.
        return {tr("They differ, first at byte %1.").arg(static_cast<qlonglong>(verdict->offset)),
                QStringLiteral("exclamationmark.circle"), Tone::warning};
    case Kind::notCompared:
        return {tr("Not compared: %1.").arg(QString::fromStdString(verdict->reason)),
                QStringLiteral("questionmark.circle"), Tone::secondary};
    // Leaves the switch for the return below, so that the function ends in a return on each path.
    case Kind::differsOnlyInLineEndings:
        break;
    }
    return {tr("The same text with different line endings — nothing else differs."),
            QStringLiteral("text.alignleft"), Tone::warning};
}

CompareSheet::CompareSheet(std::shared_ptr<CompareModel> model, QWidget *parent)
    : SheetFrame(tr("Compare by content"), QString(), parent), model_(std::move(model))
{
    setFixedSize(fixedSize);

    auto *names = new QHBoxLayout;
    names->setSpacing(8);
    names->addWidget(nameLabel(model_->left().name));
    auto *arrow = new QLabel;
    const int side = QFontMetrics(PromptParts::font(PromptParts::TextStyle::callout)).height();
    arrow->setPixmap(SymbolIcons::icon(QStringLiteral("arrow.left.and.right")).pixmap(side, side));
    arrow->setAccessibleName(QString()); // read as part of nothing
    names->addWidget(arrow);
    names->addWidget(nameLabel(model_->right().name));
    // The stretch takes the spare width, so short names stay next to the arrow.
    names->addStretch(1);
    addRow(names);

    auto *verdict = new QHBoxLayout;
    verdict->setSpacing(6);
    verdictIcon_ = new QLabel;
    verdict->addWidget(verdictIcon_, 0, Qt::AlignTop);
    verdictText_ = PromptParts::label({}, PromptParts::TextStyle::body);
    verdictText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    verdict->addWidget(verdictText_, 1);
    addRow(verdict);

    note_ = PromptParts::label({}, PromptParts::TextStyle::caption, PromptParts::Tone::secondary);
    note_->hide();
    addRow(note_);
    addRow(PromptParts::divider());

    // The order matters: the list needs the rows, the results area needs the list, and the
    // indicator comes from the results area. All of them must exist before the first updateRows()
    // and update() below.
    rows_ = new CompareRowsModel(this);
    list_ = resultsList(rows_, new CompareRowDelegate, CompareRowsModel::textRole);
    results_ = new ResultsArea(list_, tr("No line-by-line view for these."));
    indicator_ = results_->indicator();
    addRow(results_);
    // The results area takes the height left over, so it gives way when the note appears; the
    // sheet itself cannot grow.
    column()->setStretchFactor(results_, 1);
    addRow(PromptParts::divider());

    footer_ = PromptParts::label({}, PromptParts::TextStyle::caption, PromptParts::Tone::secondary,
                                 PromptParts::Wrap::no);
    buttonRow()->insertWidget(0, footer_);
    cancelButton()->setText(tr("Close"));
    confirmButton()->setDefault(false);
    confirmButton()->hide();

    // With `this` as context the connection ends with the sheet, although the shared model may
    // live on.
    connect(model_.get(), &CompareModel::changed, this, [this](CompareModel::Field field) {
        if (field == CompareModel::Field::rows)
            updateRows();
        update();
    });
    // The model may already hold rows or a verdict, and no signal would announce those.
    updateRows();
    update();
}

CompareSheet::~CompareSheet() = default;

void CompareSheet::showEvent(QShowEvent *event)
{
    SheetFrame::showEvent(event);
    // A widget can be shown more than once, for example after being hidden. The flag is set before
    // start(), so that a second show event arriving meanwhile does not start the comparison again.
    if (!started_) {
        started_ = true;
        model_->start();
    }
}

void CompareSheet::updateRows()
{
    // Resets the whole list, selection included, which is why it runs only for a change of the
    // rows.
    rows_->show(model_->rows());
}

// Hides QWidget::update(): inside this class a plain update() rewrites the contents and does not
// just ask for a repaint.
void CompareSheet::update()
{
    const CompareModel &model = *model_;
    const VerdictLine line = verdictLine(model.verdict(), model.isWorking());
    QColor color = PromptParts::secondaryColor(palette());
    if (line.tone == VerdictLine::Tone::success)
        color = PromptParts::successColor;
    else if (line.tone == VerdictLine::Tone::warning)
        color = PromptParts::warningColor;
    verdictText_->setText(line.text);
    QPalette tinted = verdictText_->palette();
    tinted.setColor(QPalette::WindowText, color);
    verdictText_->setPalette(tinted);
    // The symbol is as high as one line of the verdict, and is made anew here because its colour
    // follows the tone.
    const int edge = verdictText_->fontMetrics().height();
    verdictIcon_->setPixmap(SymbolIcons::tinted(line.symbol, QSize(edge, edge), devicePixelRatioF(), color));

    note_->setVisible(model.note().has_value());
    note_->setText(model.note().value_or(QString()));

    const bool empty = model.rows().empty();
    // Three cases: with rows there is no placeholder, without rows it is busy while the model
    // works, and otherwise it shows its text.
    results_->setPlaceholderShown(empty);
    results_->setPlaceholderBusy(empty && model.isWorking());

    const int differing = model.differingLineCount();
    footer_->setVisible(differing > 0);
    footer_->setText(CountWords::counted("CompareSheet", differing, "%1 line differs", "%1 lines differ"));
}

void CompareSheet::done(int result)
{
    // The model is shared and may outlive the sheet, so closing alone would not end the work.
    model_->cancel();
    SheetFrame::done(result);
}

} // namespace corvane
