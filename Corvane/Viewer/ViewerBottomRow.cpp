/*
 * Lays out the controls under the viewer and sets their state from a ViewerModel. The row keeps no
 * reference to the model, so its owner has to call follow again after each change that should
 * show.
 */
#include "Corvane/Viewer/ViewerBottomRow.h"

#include "Corvane/Viewer/ViewerModel.h"
#include "Corvane/Viewer/ViewerParts.h"
#include "Corvane/Widgets/BusyIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace corvane {

ViewerBottomRow::ViewerBottomRow(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ViewerParts::findRowSpacing);
    position_ = PromptParts::label({}, PromptParts::TextStyle::caption, PromptParts::Tone::secondary,
                                   PromptParts::Wrap::no);
    layout->addWidget(position_);
    recognize_ = PromptParts::button(tr("Recognize Text"));
    recognize_->setToolTip(tr("Reads the text in this picture on this computer."));
    layout->addWidget(recognize_);
    recognizing_ = new BusyIndicator;
    recognizing_->setFixedSize(16, 16);
    layout->addWidget(recognizing_);
    // The stretch takes the spare width and pushes the buttons that follow to the far end.
    layout->addStretch(1);

    start_ = PromptParts::button(tr("Start"));
    back_ = PromptParts::button(tr("Back"));
    forward_ = PromptParts::button(tr("Forward"));
    end_ = PromptParts::button(tr("End"));
    close_ = PromptParts::button(tr("Close"));
    for (QPushButton *button : {start_, back_, forward_, end_, close_})
        layout->addWidget(button);
}

void ViewerBottomRow::follow(const ViewerModel &model)
{
    // Both tests are needed: the mode turns to image before the picture is loaded, and a loaded
    // picture stays held in other modes.
    const bool showsPicture = model.mode() == ViewerModel::Mode::image && model.picture().image.has_value();
    position_->setText(model.positionText());
    recognize_->setVisible(showsPicture);
    recognize_->setEnabled(!model.picture().isRecognizing);
    recognizing_->setVisible(showsPicture && model.picture().isRecognizing);
    start_->setEnabled(model.offset() != 0);
    back_->setEnabled(model.offset() != 0);
    forward_->setEnabled(model.canGoForward());
    // The end can be computed only from a known size. The button stays enabled on the last window
    // too.
    end_->setEnabled(model.totalBytes().has_value());
}

} // namespace corvane
