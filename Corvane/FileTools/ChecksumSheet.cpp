/*
 * Builds a dialog over a shared checksum model, either to hash files and save their digests or to
 * check an existing list, and keeps the widgets in line with that model. Button presses go to the
 * model, and its changed signal brings the results back into the refresh functions, which the
 * constructor also runs once for the first view. Saving is a chain of asynchronous steps: look for
 * an existing file, perhaps ask the user, write, report, close. The saving_ flag keeps a second
 * save from starting while one of the model's answers is awaited.
 */
#include "Corvane/FileTools/ChecksumSheet.h"

#include "Corvane/FileTools/ChecksumRows.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Sheets/ToolSheetParts.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace corvane {

namespace {

QString titleOf(const ChecksumModel &model)
{
    return model.isVerifying() ? ChecksumSheet::tr("Verify checksums")
                               : ChecksumSheet::tr("Create a checksum file");
}

QString mainTitleOf(const ChecksumModel &model)
{
    if (!model.isVerifying())
        return ChecksumSheet::tr("Save Checksum File");
    return model.isWorking() ? ChecksumSheet::tr("Stop") : ChecksumSheet::tr("Verify");
}

// "Algorithm" and one checkable segment per algorithm, in their order.
QWidget *algorithmPicker(QButtonGroup &group)
{
    auto *picker = new QWidget;
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *label = PromptParts::label(ChecksumSheet::tr("Algorithm"), PromptParts::TextStyle::body,
                                     PromptParts::Tone::primary, PromptParts::Wrap::no);
    row->addWidget(label);
    row->addSpacing(8);
    for (const auto algorithm : allCases<FileDigest::Algorithm>()) {
        QPushButton *segment = PromptParts::button(QString::fromUtf8(title(algorithm)));
        segment->setCheckable(true);
        segment->setAccessibleDescription(ChecksumSheet::tr("Algorithm"));
        // The algorithm's numeric value serves as the button id. The click handler casts it back,
        // and update() and algorithmButton() look buttons up by it, so all of them must use the
        // same conversion.
        group.addButton(segment, static_cast<int>(algorithm));
        row->addWidget(segment);
    }
    row->addStretch(1);
    return picker;
}

// A caption that wraps onto as many lines as it needs.
QLabel *note(const QString &text)
{
    QLabel *label = PromptParts::label(text, PromptParts::TextStyle::caption, PromptParts::Tone::secondary);
    // A fixed vertical policy keeps the note at its hinted height, so spare height goes to other
    // rows.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

} // namespace

// The titles are read from the parameter, not from model_: the base class is initialised first,
// while the pointer has not yet been moved from.
ChecksumSheet::ChecksumSheet(std::shared_ptr<ChecksumModel> model, Report report, QWidget *parent)
    : SheetFrame(titleOf(*model), mainTitleOf(*model), parent), model_(std::move(model)),
      report_(std::move(report))
{
    setFixedSize(fixedSize);

    algorithms_ = new QButtonGroup(this);
    algorithms_->setExclusive(true);
    addRow(algorithmPicker(*algorithms_));
    // idClicked comes from clicks only. The setChecked() call in update() does not emit it, so
    // showing the model's choice does not write it back.
    connect(algorithms_, &QButtonGroup::idClicked, this,
            [this](int id) { model_->setAlgorithm(static_cast<FileDigest::Algorithm>(id)); });

    serverWarning_ =
        warningRow(tr("These files are on a server. Hashing them reads every byte across the connection."));
    addRow(serverWarning_);
    addRow(
        note(tr("A checksum taken here is a digest of this side. It is not a comparison of both ends unless "
                "the other end is checked too.")));

    rows_ = new ChecksumRowsModel(this);
    list_ = resultsList(rows_, new ChecksumRowDelegate, ChecksumRowsModel::detailRole);
    results_ = new ResultsArea(list_, model_->isVerifying() ? tr("Nothing checked yet.")
                                                            : tr("Nothing hashed yet."));
    // Status, flexible space, "Close", then "Hash" and the default button.
    status_ = new StatusGroup;
    addResultsAndStatus(results_, status_);
    if (!model_->isVerifying()) {
        hashButton_ = PromptParts::button(tr("Hash"));
        // Inserting at the default button's own index puts "Hash" directly before it.
        buttonRow()->insertWidget(buttonRow()->indexOf(confirmButton()), hashButton_);
        connect(hashButton_, &QPushButton::clicked, this, &ChecksumSheet::pressHash);
    }
    connect(confirmButton(), &QPushButton::clicked, this, &ChecksumSheet::pressMain);

    // Rows are refilled only for the two fields that feed them, because a refill resets the list
    // and with it the selection. With this as context, the connection ends with the sheet even if
    // the shared model lives on.
    connect(model_.get(), &ChecksumModel::changed, this, [this](ChecksumModel::Field field) {
        if (field == ChecksumModel::Field::lines || field == ChecksumModel::Field::verifications)
            updateRows();
        update();
    });
    if (PaneModel *pane = model_->pane()) {
        connect(pane, &PaneModel::changed, this, [this](PaneModel::Field field) {
            if (field == PaneModel::Field::isRemote)
                updateServerWarning();
        });
    }
    updateServerWarning();
    updateRows();
    update();
}

ChecksumSheet::~ChecksumSheet() = default;

QPushButton *ChecksumSheet::algorithmButton(FileDigest::Algorithm algorithm) const
{
    // An id without a button yields null, which the cast passes on.
    return qobject_cast<QPushButton *>(algorithms_->button(static_cast<int>(algorithm)));
}

void ChecksumSheet::updateRows()
{
    if (model_->isVerifying())
        rows_->showVerifications(model_->verifications());
    else
        rows_->showLines(model_->lines());
    // Read after the refill above, so that the placeholder follows the new row count.
    results_->setPlaceholderShown(rows_->rowCount() == 0);
}

void ChecksumSheet::update()
{
    const ChecksumModel &model = *model_;
    if (QAbstractButton *chosen = algorithms_->button(static_cast<int>(model.algorithm())))
        chosen->setChecked(true);
    // The algorithm is locked during a run, so it cannot be changed from here halfway through.
    for (QAbstractButton *segment : algorithms_->buttons())
        segment->setEnabled(!model.isWorking());
    confirmButton()->setText(mainTitleOf(model));
    // The button exists only while creating, so this also tests the mode. While verifying, the
    // main button is not disabled here, since it has to work as "Stop".
    if (hashButton_) {
        hashButton_->setText(model.isWorking() ? tr("Stop") : tr("Hash"));
        confirmButton()->setEnabled(!model.lines().empty() && !model.isWorking() && !saving_);
    }
    status_->setStatus(model.status(), model.isWorking());
}

void ChecksumSheet::updateServerWarning()
{
    PaneModel *pane = model_->pane();
    serverWarning_->setVisible(pane && pane->isRemote());
}

void ChecksumSheet::pressMain()
{
    if (!model_->isVerifying())
        return save();
    if (model_->isWorking())
        model_->stop();
    else
        model_->verify();
}

void ChecksumSheet::pressHash()
{
    if (model_->isWorking())
        model_->stop();
    else
        model_->hash();
}

void ChecksumSheet::save()
{
    // Tested again here, whatever state the button is in; saving_ covers the wait for the model's
    // answer.
    if (saving_ || model_->lines().empty() || model_->isWorking())
        return;
    saving_ = true;
    update();
    whenResult(model_->existingChecksumFile(), this, [this](Outcome<std::optional<QString>> existing) {
        if (existing.succeeded() && existing.value()) {
            // Cleared while the question is open, so that "Cancel" leaves the sheet ready for
            // another save.
            saving_ = false;
            update();
            askToReplace(*existing.value());
            return;
        }
        writeAndClose();
    });
}

void ChecksumSheet::writeAndClose()
{
    // Set again because the way through the replace question cleared it; on the direct way it is
    // already true.
    saving_ = true;
    update();
    whenResult(model_->save(), this, [this](Outcome<std::optional<QString>> saved) {
        saving_ = false;
        // Calling an empty std::function would throw, so the callback is optional. A successful
        // outcome passes its own optional text on, and an error is turned into its message.
        if (report_)
            report_(saved.succeeded() ? saved.value()
                                      : std::optional(QString::fromStdString(saved.error().message())));
        accept();
    });
}

void ChecksumSheet::askToReplace(const QString &name)
{
    replacing_ = name;
    const QString question = tr("Replace %1?").arg(name);
    auto *box = new QMessageBox(QMessageBox::Warning, question, question, QMessageBox::NoButton, this);
    // A file name may contain markup characters; a name such as "<b>a</b>" must appear exactly as
    // written.
    box->setTextFormat(Qt::PlainText);
    PromptParts::setPlainInformativeText(*box,
                                         tr("A file of that name is already there. Its contents are lost."));
    QPushButton *replace = box->addButton(tr("Replace"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Return and Escape both lead to "Cancel", so replacing takes a deliberate choice.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the answer arrives here. Closing the box in any way other than
    // "Replace" writes nothing.
    connect(box, &QMessageBox::finished, this, [this, box, replace] {
        const bool replacing = box->clickedButton() == replace;
        replacing_.reset();
        if (replacing)
            writeAndClose();
    });
    replaceQuestion_ = box;
    box->open();
}

void ChecksumSheet::done(int result)
{
    // The model is shared and may outlive the sheet, so closing alone would not end its run.
    model_->stop();
    SheetFrame::done(result);
}

} // namespace corvane
