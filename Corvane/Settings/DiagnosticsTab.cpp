/*
 * Shows the diagnostics model's report text and refreshes it on each entriesChanged signal,
 * leaving the view alone when the text is the same as before. Saving runs in two asynchronous
 * steps: the chooser calls back with a path, then the background write calls back with a failure,
 * if there was one. Both callbacks test a QPointer to the tab first, since it may be gone by then.
 * shownText_ joins the two halves: showEntries fills it and save writes it out.
 */
#include "Corvane/Settings/DiagnosticsTab.h"

#include "Corvane/Settings/SettingsForms.h"
#include "Corvane/Shared/DiagnosticsModel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/RoundedFill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace corvane {

DiagnosticsTab::DiagnosticsTab(DiagnosticsModel &diagnostics, ProfileDocument::Chooser chooser,
                               QWidget *parent)
    : QWidget(parent), diagnostics_(diagnostics), chooser_(std::move(chooser))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addWidget(
        SettingsForms::helpText(tr("Kept on this computer, already redacted, and never sent anywhere on "
                                   "their own.")));

    auto *fill = new RoundedFill;
    auto *fillLayout = new QVBoxLayout(fill);
    fillLayout->setContentsMargins(6, 4, 2, 4);
    report_ = new QPlainTextEdit;
    report_->setReadOnly(true);
    report_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    report_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    report_->setFont(PromptParts::monospacedFont(PromptParts::TextStyle::caption));
    report_->setFrameShape(QFrame::NoFrame);
    report_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    report_->viewport()->setAutoFillBackground(false);
    report_->setPlaceholderText(emptyText());
    fillLayout->addWidget(report_);
    layout->addWidget(fill, 1);

    clear_ = PromptParts::button(tr("Clear"));
    save_ = PromptParts::button(tr("Save…"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(clear_);
    buttons->addStretch();
    buttons->addWidget(save_);
    layout->addLayout(buttons);

    connect(clear_, &QPushButton::clicked, this, [this] { diagnostics_.clear(); });
    connect(save_, &QPushButton::clicked, this, &DiagnosticsTab::save);
    connect(&diagnostics_, &DiagnosticsModel::entriesChanged, this, &DiagnosticsTab::showEntries);
    showEntries();
}

QString DiagnosticsTab::emptyText()
{
    return tr("Nothing logged yet");
}

void DiagnosticsTab::showEntries()
{
    std::string text = diagnostics_.reportText();
    // setPlainText would drop the reader's selection, so it runs only for a text that differs.
    if (text != shownText_) {
        shownText_ = std::move(text);
        // Whoever reads further up keeps their place while lines arrive; whoever is at the end stays there.
        QScrollBar *bar = report_->verticalScrollBar();
        // A text that fits the box has value 0 and maximum 0, which does not count as the end: a
        // log that outgrows the box stays at its top. At value 40 of 40 the view follows to the
        // new maximum.
        const bool atEnd = bar->value() == bar->maximum() && bar->value() > 0;
        const int position = bar->value();
        report_->setPlainText(QString::fromStdString(shownText_));
        // Must follow setPlainText, which changes the range and the position. A position beyond a
        // shorter text is clamped to the new maximum.
        bar->setValue(atEnd ? bar->maximum() : position);
    }
    // Outside the comparison on purpose: on the first call an empty report equals the empty
    // shownText_, and the button still has to be disabled.
    save_->setEnabled(!diagnostics_.entries().empty());
}

void DiagnosticsTab::save()
{
    // Set before the call, so that a chooser which answers before it returns still leaves the flag
    // false.
    isExporting_ = true;
    chooser_(this, ProfileDocument::diagnosticsExport(), [tab = QPointer(this)](std::optional<QString> path) {
        if (!tab)
            return;
        tab->isExporting_ = false;
        if (!path)
            return;
        // The log as the tab shows it now, when the user has chosen where.
        ProfileDocument(QByteArray::fromStdString(tab->shownText_))
            .writeInBackground(tab, *path, [tab](std::optional<QString> failure) {
                if (tab && failure)
                    tab->showFailure(*failure);
            });
    });
}

void DiagnosticsTab::showFailure(const QString &reason)
{
    // One box at a time, showing the latest reason. The closed box deletes itself.
    if (failureBox_)
        failureBox_->close();
    auto *box = new QMessageBox(QMessageBox::Warning, tr("The diagnostics could not be saved"),
                                tr("The diagnostics could not be saved"), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    PromptParts::setPlainInformativeText(*box, reason);
    failureBox_ = box;
    box->open();
}

} // namespace corvane
