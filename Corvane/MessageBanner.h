#pragma once

// A message across the top of the main window: the text and a "Dismiss" button. It shows while its text is
// set and hides when the text is cleared; the button only reports that it was pressed. GUI thread only.

#include <QFrame>

#include <optional>

class QLabel;
class QPushButton;

namespace corvane {

class MessageBanner : public QFrame {
    Q_OBJECT
public:
    explicit MessageBanner(QWidget *parent = nullptr);

    // Shows `text` (as plain text), or hides the banner for none.
    void setText(const std::optional<QString> &text);
    QString text() const;
    QPushButton *dismissButton() const { return dismiss_; }

signals:
    void dismissed();

private:
    QLabel *label_;
    QPushButton *dismiss_;
};

} // namespace corvane
