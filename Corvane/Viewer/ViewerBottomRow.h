#pragma once

// The viewer sheet's bottom row: the position line, "Recognize Text" and its spinner while a picture shows,
// then "Start", "Back", "Forward", "End" and "Close", each disabled where its move is impossible. The sheet
// connects the buttons; the row only shows the model's state.

#include <QWidget>

class QLabel;
class QPushButton;

namespace corvane {

class BusyIndicator;
class ViewerModel;

class ViewerBottomRow : public QWidget {
    Q_OBJECT
public:
    explicit ViewerBottomRow(QWidget *parent = nullptr);

    // Shows the position and enables the buttons as `model` says.
    void follow(const ViewerModel &model);

    QLabel *positionLabel() const { return position_; }
    QPushButton *recognizeButton() const { return recognize_; }
    BusyIndicator *recognizingIndicator() const { return recognizing_; }
    QPushButton *startButton() const { return start_; }
    QPushButton *backButton() const { return back_; }
    QPushButton *forwardButton() const { return forward_; }
    QPushButton *endButton() const { return end_; }
    QPushButton *closeButton() const { return close_; }

private:
    QLabel *position_ = nullptr;
    QPushButton *recognize_ = nullptr;
    BusyIndicator *recognizing_ = nullptr;
    QPushButton *start_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *forward_ = nullptr;
    QPushButton *end_ = nullptr;
    QPushButton *close_ = nullptr;
};

} // namespace corvane
