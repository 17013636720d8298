#include "Corvane/MainWindow/MainWindowSheets.h"

#include "Corvane/Interaction/InteractionPresenter.h"
#include "Corvane/Preview/PreviewModel.h"
#include "Corvane/Preview/PreviewQuestion.h"
#include "Corvane/Preview/QuickLookWindow.h"
#include "Corvane/Shared/AppMessages.h"
#include "Corvane/Shared/UnfinishedFailure.h"
#include "Corvane/Shared/WindowRequests.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QTimer>

#include <algorithm>

namespace corvane {

MainWindowSheets::MainWindowSheets(const SheetsModels &models, QWidget &window, std::vector<Row> rows)
    : QObject(&window), models_(models), window_(window), rows_(std::move(rows))
{
    connect(&models_.requests, &WindowRequests::changed, this, [this](WindowRequests::Field field) {
        if (field == WindowRequests::Field::quickLookURL)
            updateQuickLook();
        else if (std::ranges::any_of(rows_, [field](const Row &row) { return row.field == field; }))
            updateSheets();
    });
    connect(&models_.messages, &AppMessages::changed, this, [this](AppMessage kind) {
        if (kind == AppMessage::operationFailure)
            updateFailure();
    });
    for (const Row &row : rows_)
        if (row.follow)
            row.follow(this, [this] { updateSheets(); });
    connect(&models_.preview, &PreviewModel::changed, this, [this](PreviewModel::Field field) {
        if (field == PreviewModel::Field::pendingConfirmation)
            updatePreviewQuestion();
    });
    updateQuickLook();
    updateSheets();
    updateFailure();
    updatePreviewQuestion();
}

MainWindowSheets::~MainWindowSheets() = default;

std::optional<const char *> MainWindowSheets::sheetRow() const
{
    if (!sheet_)
        return std::nullopt;
    return rows_[sheetRow_].name;
}

void MainWindowSheets::updateSheets()
{
    if (sheet_) {
        if (rows_[sheetRow_].trigger() == sheetKey_)
            return;
        // The model emptied or replaced the trigger: the sheet goes without clearing anything.
        QDialog *stale = sheet_;
        sheet_ = nullptr;
        disconnect(stale, &QDialog::finished, this, nullptr);
        stale->reject();
        stale->deleteLater();
    }
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const std::optional<QString> key = rows_[index].trigger();
        if (!key)
            continue;
        QDialog *made = rows_[index].make(&window_);
        made->setWindowModality(Qt::WindowModal);
        sheet_ = made;
        sheetRow_ = index;
        sheetKey_ = *key;
        connect(made, &QDialog::finished, this, [this, index, key = *key] { sheetFinished(index, key); });
        made->open();
        return;
    }
}

void MainWindowSheets::sheetFinished(std::size_t row, const QString &key)
{
    if (QDialog *closed = sheet_) {
        sheet_ = nullptr;
        closed->deleteLater();
    }
    // A trigger set to something else meanwhile is the next sheet's, not this one's.
    if (rows_[row].trigger() == key)
        rows_[row].clear();
    updateSheets();
}

void MainWindowSheets::updateQuickLook()
{
    const std::optional<QUrl> &url = models_.requests.quickLookURL();
    if (!url) {
        if (quickLook_)
            quickLook_->hide();
        return;
    }
    if (!quickLook_) {
        quickLook_ = new QuickLookWindow(&window_);
        connect(quickLook_, &QuickLookWindow::closed, this,
                [this] { models_.requests.setQuickLookURL(std::nullopt); });
    }
    if (quickLook_->url() != *url || !quickLook_->isVisible())
        quickLook_->showFile(*url);
}

void MainWindowSheets::updatePreviewQuestion()
{
    const std::int64_t turn = ++previewQuestionTurn_;
    if (QMessageBox *stale = previewQuestion_) {
        previewQuestion_ = nullptr;
        stale->close();
    }
    const auto &pending = models_.preview.pendingConfirmation();
    if (!pending)
        return;
    previewQuestion_ =
        askToDownloadForPreview(InteractionPresenter::sheetHost(&window_), pending->name, pending->size,
                                [self = QPointer<MainWindowSheets>(this), turn](bool download) {
                                    if (!self || turn != self->previewQuestionTurn_)
                                        return;
                                    // The box is going by itself: the answer must not close it again.
                                    self->previewQuestion_ = nullptr;
                                    ++self->previewQuestionTurn_;
                                    self->models_.preview.answerConfirmation(download);
                                });
}

void MainWindowSheets::updateFailure()
{
    const std::optional<QString> &failure = models_.messages.operationFailure();
    if (!failure) {
        if (failureAlert_)
            failureAlert_->close();
        return;
    }
    if (!failureAlert_) {
        // Over the uppermost sheet, so that it is seen and answered first.
        failureAlert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Corvane"), QString(),
                                        QMessageBox::Ok, InteractionPresenter::sheetHost(&window_));
        failureAlert_->setAttribute(Qt::WA_DeleteOnClose);
        failureAlert_->setTextFormat(Qt::PlainText);
        failureAlert_->setWindowModality(Qt::WindowModal);
        connect(failureAlert_, &QMessageBox::finished, this,
                [this] { models_.messages.setMessage(AppMessage::operationFailure, std::nullopt); });
        // A sheet that goes takes the alert standing on it along: one is put up again while the failure
        // is still unanswered.
        connect(failureAlert_, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &MainWindowSheets::updateFailure); });
    }
    failureAlert_->setText(UnfinishedFailure::isShown(models_.messages) ? tr("The operation did not finish")
                                                                        : tr("The operation did not run"));
    PromptParts::setPlainInformativeText(*failureAlert_, *failure);
    failureAlert_->open();
    failureAlert_->raise();
}

} // namespace corvane
