/*
 * Lays out the dialog once, in the constructor, from a preview that does not change afterwards.
 * Ticking the replace box runs updateImportButton(), and both that method and chosen() ask
 * includeConflicting(), so the button and the list handed over agree. A press goes through
 * importChosen() to the opener's function, with importing_ raised until its future finishes.
 * Cancelling ends in reject(), which tells the opener before it hides the dialog.
 */
#include "Corvane/Profiles/ImportPreviewView.h"

#include "Corvane/Shared/CountWords.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

using PromptParts::TextStyle;
using PromptParts::Tone;

// lineList() measures its rows from these two as well: 420 - 2 * 20 leaves 380 for text, so they
// must match what the column is built with.
constexpr int sheetWidth = 420;
constexpr int sheetMargin = 20;
// The tallest a list of lines grows before it scrolls.
constexpr int listMaximumHeight = 90;

// `lines` in caption size, one per row, 2 apart, in an area that scrolls once it passes its maximum height.
QScrollArea *lineList(const std::vector<std::string> &lines, Tone tone)
{
    auto *rows = new QWidget;
    auto *layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    for (const std::string &line : lines)
        layout->addWidget(PromptParts::label(QString::fromStdString(line), TextStyle::caption, tone));

    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the rows take the width of the area. With the horizontal bar off, rows that kept a
    // wider size of their own would be cut off with no way to reach the rest.
    area->setWidgetResizable(true);
    area->setWidget(rows);
    // Wrapped text gets taller as it gets narrower, so the height is asked for at the real width
    // where the layout supports it. Rows 60 tall give an area of 60; rows 200 tall give 90 and
    // scroll.
    const int width = sheetWidth - 2 * sheetMargin;
    const int height =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : rows->sizeHint().height();
    area->setFixedHeight(std::min(height, listMaximumHeight));
    return area;
}

} // namespace

ImportPreviewView::ImportPreviewView(ProfileImportPreview preview, Accept onAccept,
                                     std::function<void()> onCancel, QWidget *parent)
    : QDialog(parent), preview_(std::move(preview)), onAccept_(std::move(onAccept)),
      onCancel_(std::move(onCancel))
{
    setWindowTitle(tr("Import servers"));
    setWindowModality(Qt::WindowModal);
    QVBoxLayout *column = PromptParts::column(*this, sheetWidth, 12, sheetMargin);
    column->addWidget(PromptParts::label(tr("Import servers"), TextStyle::headline));

    const auto newCount = static_cast<int>(preview_.newProfiles.size());
    const auto conflictCount = static_cast<int>(preview_.conflicting.size());
    if (newCount == 0 && conflictCount == 0) {
        column->addWidget(PromptParts::label(tr("That file contains no servers."), TextStyle::body));
    } else {
        column->addWidget(PromptParts::label(
            CountWords::counted("ImportPreviewView", newCount, "%1 new server.", "%1 new servers."),
            TextStyle::body));
        if (conflictCount > 0) {
            column->addWidget(
                PromptParts::label(CountWords::counted("ImportPreviewView", conflictCount,
                                                       "%1 already exists here with the same identifier.",
                                                       "%1 already exist here with the same identifier."),
                                   TextStyle::body));
            replaceToggle_ = new QCheckBox(tr("Replace the existing ones too"), this);
            // importButton_ is still null here and the slot dereferences it, so the box must not
            // be ticked before the constructor has made the button.
            connect(replaceToggle_, &QCheckBox::toggled, this, &ImportPreviewView::updateImportButton);
            column->addWidget(replaceToggle_);
        }
        // What the reader changed on the way in (a repeated identifier replaced, say).
        if (!preview_.notes.empty())
            column->addWidget(lineList(preview_.notes, Tone::primary));
        column->addWidget(
            PromptParts::label(tr("No passwords or keys are in a profile file. Each imported "
                                  "server will ask for its credentials the first time it is used."),
                               TextStyle::caption, Tone::secondary));
    }
    if (!preview_.skipped.empty()) {
        column->addWidget(
            PromptParts::label(tr("Left out (%n):", nullptr, static_cast<int>(preview_.skipped.size())),
                               TextStyle::subheadline));
        skippedArea_ = lineList(preview_.skipped, Tone::primary);
        column->addWidget(skippedArea_);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = PromptParts::button(tr("Cancel"));
    buttons->addWidget(cancelButton_);
    importButton_ = new QPushButton(tr("Import"));
    importButton_->setDefault(true);
    buttons->addWidget(importButton_);
    column->addLayout(buttons);
    connect(cancelButton_, &QPushButton::clicked, this, &ImportPreviewView::reject);
    connect(importButton_, &QPushButton::clicked, this, &ImportPreviewView::importChosen);
    // Sets the starting state: with no new servers and two conflicting ones, Import stays disabled
    // until the box is ticked.
    updateImportButton();
    adjustSize();
}

bool ImportPreviewView::includeConflicting() const
{
    // The box exists only when something conflicts, so a null pointer counts as "do not replace".
    return replaceToggle_ && replaceToggle_->isChecked();
}

std::vector<ConnectionProfile> ImportPreviewView::chosen() const
{
    std::vector<ConnectionProfile> profiles = preview_.newProfiles;
    if (includeConflicting())
        profiles.insert(profiles.end(), preview_.conflicting.begin(), preview_.conflicting.end());
    return profiles;
}

void ImportPreviewView::updateImportButton()
{
    importButton_->setEnabled(!preview_.newProfiles.empty() || includeConflicting());
}

void ImportPreviewView::importChosen()
{
    // The enabled state is tested because this method can also be called directly, without a
    // click. The flag goes up before onAccept_ runs, so a nested call returns at once. onAccept_
    // must hold a function; only onCancel_ may be empty.
    if (importing_ || !importButton_->isEnabled())
        return;
    importing_ = true;
    whenFinished(onAccept_(chosen()), this, [this] { importing_ = false; });
}

void ImportPreviewView::reject()
{
    // onCancel_ may hide the sheet but must not destroy it on the spot, since isVisible() is read
    // right after. Skipping the base call for a hidden sheet avoids finishing it twice.
    if (onCancel_)
        onCancel_();
    // The opener may have closed the sheet already.
    if (isVisible())
        QDialog::reject();
}

} // namespace corvane
