/*
 * Lets the user choose a part size, shows how many parts it gives, and runs the split in the
 * background. Every choice passes through setPartSize, which keeps the picker, the stored size and
 * the count line in step. Pressing the button copies all the work needs out of both panes. When
 * the split ends, a failure is reported at once, while a success first reloads the destination
 * pane; either way the sheet, if it still exists, then closes.
 */
#include "Corvane/FileTools/SplitSheet.h"

#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Sheets/ToolSheetParts.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/FileTools/SplitJoin.h"
#include "TransferCore/PathText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace corvane {

namespace {

using PromptParts::TextStyle;
using PromptParts::Tone;

QLabel *caption(const QString &text)
{
    QLabel *label = PromptParts::label(text, TextStyle::caption, Tone::secondary);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

} // namespace

// The title reads the entry's name before the entry is moved into its member, since the base class
// is initialised first.
SplitSheet::SplitSheet(RemoteEntry entry, PaneModel &pane, PaneModel &destination, Report report,
                       QWidget *parent)
    : SheetFrame(tr("Split %1").arg(QString::fromStdString(entry.name)), tr("Split"), parent),
      entry_(std::move(entry)), pane_(&pane), destination_(&destination), report_(std::move(report))
{
    setFixedWidth(sheetWidth);

    auto *picker = new QHBoxLayout;
    picker->setSpacing(8);
    QLabel *label =
        PromptParts::label(tr("Each part"), TextStyle::body, Tone::primary, PromptParts::Wrap::no);
    picker->addWidget(label);
    sizePicker_ = new QComboBox;
    sizePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sizePicker_->setAccessibleName(label->text());
    label->setBuddy(sizePicker_);
    for (const SizeChoice &choice : sizeChoices)
        sizePicker_->addItem(QString::fromUtf8(choice.label), QVariant::fromValue<qint64>(choice.bytes));
    picker->addWidget(sizePicker_);
    picker->addStretch(1);
    addRow(picker);

    countLine_ = caption({});
    addRow(countLine_);
    note_ = caption(tr("A .crc file is written beside the parts. Joining checks the result against it, and "
                       "refuses to produce a file that does not match."));
    addRow(note_);

    // The indicator, the flexible space, "Cancel", "Split".
    indicator_ = new BusyIndicator;
    indicator_->setFixedSize(StatusGroup::indicatorSide, StatusGroup::indicatorSide);
    indicator_->hide();
    buttonRow()->insertWidget(0, indicator_, 0, Qt::AlignVCenter);

    // The index is -1 when nothing is selected, and there is then no size to read.
    connect(sizePicker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setPartSize(sizePicker_->itemData(index).toLongLong());
    });
    connect(&destination, &PaneModel::changed, this, [this](PaneModel::Field field) {
        if (field == PaneModel::Field::location)
            updateCountLine();
    });
    connect(splitButton(), &QPushButton::clicked, this, &SplitSheet::start);
    // Comes last, because it needs the filled picker and the count line.
    setPartSize(initialPartSize);
}

std::optional<std::int64_t> SplitSheet::partCount(std::optional<std::int64_t> size, std::int64_t partSize)
{
    if (!size || partSize <= 0)
        return std::nullopt;
    // Rounds up without adding the part size to the file size, which could overflow. With parts of
    // 4 bytes, 8 bytes give 7 / 4 + 1 = 2 parts and 9 bytes give 8 / 4 + 1 = 3. An empty file
    // counts as 0.
    return *size <= 0 ? 0 : (*size - 1) / partSize + 1;
}

QString SplitSheet::destinationName(const std::string &location)
{
    const std::string_view last = PathText::lastComponent(location);
    // A location without a last component is shown whole, so the line still names the folder.
    return QString::fromStdString(std::string(last.empty() ? std::string_view(location) : last));
}

void SplitSheet::setPartSize(std::int64_t bytes)
{
    partSize_ = bytes;
    const auto chosen = std::ranges::find(sizeChoices, bytes, &SizeChoice::bytes);
    // Selecting an entry may call this method again through the picker's signal. The second call
    // finds the index already set, which emits nothing, so it ends there. A size not on offer
    // leaves the picker as it is.
    if (chosen != sizeChoices.end())
        sizePicker_->setCurrentIndex(static_cast<int>(chosen - sizeChoices.begin()));
    updateCountLine();
}

void SplitSheet::updateCountLine()
{
    const auto count = partCount(entry_.size, partSize_);
    if (!count) {
        countLine_->setText(
            tr("The size of this file was not reported, so how many parts it makes is not known "
               "in advance."));
        return;
    }
    const QString folder = destination_ ? destinationName(destination_->location()) : QString();
    countLine_->setText(CountWords::counted("SplitSheet", static_cast<std::int64_t>(*count),
                                            "%1 part, written into %2.", "%1 parts, written into %2.")
                            .arg(folder));
}

void SplitSheet::setWorking(bool working)
{
    // The flag also guards start, so a second split cannot begin from this sheet while one is
    // running.
    working_ = working;
    indicator_->setVisible(working);
    splitButton()->setEnabled(!working);
}

void SplitSheet::start()
{
    if (working_ || !pane_ || !destination_)
        return;
    // The path comes from the pane's selection at this moment, not from the entry the sheet was
    // opened with; the first target alone is split.
    const std::vector<std::string> targets = pane_->selection().targetPaths();
    if (targets.empty())
        return;
    setWorking(true);

    // Taken now: a pane that moves on meanwhile does not change what is split or where the parts go.
    std::shared_ptr<FileService> source = pane_->service();
    std::shared_ptr<FileService> writing = destination_->service();
    // Both services are held by shared pointers in the task, which keeps them alive until the
    // split has finished with the references it is given.
    auto work = [sourcePath = targets.front(), folder = destination_->location(), partSize = partSize_,
                 source, writing](std::stop_token stop) {
        const SplitJoin tool;
        tool.split(sourcePath, folder, partSize, *source, writing.get(), {}, stop);
    };
    // The split belongs to the application, not to the sheet: closing the sheet neither stops it nor keeps
    // its outcome from being reported.
    QPointer<SplitSheet> sheet(this);
    QPointer<PaneModel> destination = destination_;
    Report report = report_;
    // No text means success. The report goes out before the sheet is touched, and also when the
    // sheet is gone.
    auto end = [sheet, report](std::optional<QString> failure) {
        if (report)
            report(std::move(failure));
        if (sheet) {
            sheet->setWorking(false);
            sheet->accept();
        }
    };
    runInBackground(QCoreApplication::instance(), std::move(work), [destination, end](Outcome<void> outcome) {
        if (!outcome.succeeded())
            return end(QString::fromStdString(outcome.error().message()));
        // The parts are written even if their pane has closed, so this is still a success, only
        // with nothing to reload.
        if (!destination)
            return end(std::nullopt);
        // Success is reported only after the reload has finished, by which time the listing has
        // been read again.
        whenFinished(destination->navigation().reload(true), QCoreApplication::instance(),
                     [end] { end(std::nullopt); });
    });
}

} // namespace corvane
