/*
 * Keeps a mask text, its match count and the confirm button in step. Typing and an applied
 * assistant draft both change the same line edit, whose textChanged signal leads to updateState(),
 * which asks the opener for the count again and sets the label and the button. Confirming asks for
 * the count once more, hands over the text and then closes the sheet.
 */
#include "Corvane/Sheets/MaskSheet.h"

#include "Corvane/Assistant/AssistantRequestField.h"
#include "TransferCore/Assistant/MaskDraft.h"
#include "TransferCore/Assistant/TextAssistant.h"
#include "TransferCore/Assistant/TextAssistantError.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace corvane {

MaskSheet::MaskSheet(Purpose purpose, MatchCount matchCount, Confirm onConfirm, LazyAssistant assistant,
                     QWidget *parent)
    : SheetFrame(purpose == Purpose::select ? tr("Select by mask") : tr("Deselect by mask"),
                 purpose == Purpose::select ? tr("Select") : tr("Deselect"), parent),
      matchCount_(std::move(matchCount)), onConfirm_(std::move(onConfirm))
{
    requestField_ = new AssistantRequestField(
        tr("Describe the files"),
        tr("For example: photos and videos. Read by the model on this computer; the count below shows what "
           "the "
           "mask takes."),
        [this](const TextAssistant &assistant, const std::string &request,
               std::stop_token stop) -> AssistantRequestField::Apply {
            // Only the include patterns serve here; the exclude ones are for the synchronisation sheet.
            const std::string mask = assistant.draftMasks(request, std::move(stop)).cleanedInclude();
            // An empty draft ends as an error, so it does not replace the mask already in the
            // field.
            if (mask.empty())
                throw TextAssistantError::nothingFound();
            // The line edit is changed only in this returned step. It is reached through this when
            // the step runs, since maskEdit_ is created only further down.
            return [this, mask = QString::fromStdString(mask)] { maskEdit_->setText(mask); };
        },
        std::move(assistant), this);
    requestField_->setFixedWidth(320);
    addRow(requestField_);

    maskEdit_ = new QLineEdit(QStringLiteral("*"), this);
    maskEdit_->setPlaceholderText(tr("*.jpg *.png"));
    maskEdit_->setAccessibleName(tr("Mask"));
    maskEdit_->setFixedWidth(320);
    addRow(maskEdit_);

    countLabel_ = new QLabel(this);
    countLabel_->setTextFormat(Qt::PlainText);
    styleAsSecondary(countLabel_, 0.95);
    addRow(countLabel_);

    auto *hint = new QLabel(tr("A mask with no ? or * matches any name containing it. Only what is listed "
                               "here is considered."),
                            this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setFixedWidth(320);
    styleAsSecondary(hint, 0.85);
    addRow(hint);

    connect(maskEdit_, &QLineEdit::textChanged, this, [this] { updateState(); });
    connect(confirmButton(), &QPushButton::clicked, this, [this] { confirm(); });
    // The initial "*" was set before the connection and raised no signal, so this call fills in
    // the first count and button state. matchCount must therefore be callable during construction.
    updateState();
}

QString MaskSheet::countText(std::int64_t count)
{
    return tr("%1 of the entries shown match.").arg(QString::number(count));
}

void MaskSheet::updateState()
{
    const std::int64_t count = matchCount_(maskEdit_->text());
    countLabel_->setText(countText(count));
    confirmButton()->setEnabled(count > 0);
}

void MaskSheet::confirm()
{
    // The count may have changed under the sheet since it was last shown.
    if (confirmed_ || matchCount_(maskEdit_->text()) <= 0)
        return;
    // Set before the callback, so that a second click arriving while onConfirm_ runs, for instance
    // in a nested event loop, does not apply the mask twice.
    confirmed_ = true;
    onConfirm_(maskEdit_->text());
    accept();
}

} // namespace corvane
