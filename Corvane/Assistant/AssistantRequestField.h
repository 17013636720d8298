#pragma once

// The describe-and-fill row of the rename, mask, find-files and sync sheets: a one-line request, a "Fill"
// button, a spinner while the assistant works, and a line of help that becomes the outcome. The sheet says
// what a fill does; the field runs it off the GUI thread, applies its result on the GUI thread, reports the
// outcome in words and announces it. Without an assistant the field is hidden and takes no room, so a sheet
// needs no code of its own for that case. GUI thread only.

#include "Corvane/Assistant/AssistantSupport.h"

#include <QWidget>

#include <functional>
#include <stop_token>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class BusyIndicator;

class AssistantRequestField : public QWidget {
    Q_OBJECT
public:
    // What the sheet applies to its fields, on the GUI thread.
    using Apply = std::function<void()>;
    // Runs on the background helper: asks `assistant` about `request` (trimmed) and returns what to apply.
    // Throws TextAssistantError::nothingFound() when the answer gives nothing to fill in.
    using Fill =
        std::function<Apply(const TextAssistant &assistant, const std::string &request, std::stop_token)>;

    AssistantRequestField(const QString &prompt, const QString &help, Fill fill, LazyAssistant assistant = {},
                          QWidget *parent = nullptr);

    bool hasAssistant() const { return assistant_ != nullptr; }
    bool isWorking() const { return working_; }
    // The outcome of the last fill; empty while there is none.
    QString message() const { return message_; }

    QLineEdit *requestEdit() const { return edit_; }
    QPushButton *fillButton() const { return fillButton_; }
    QLabel *messageLabel() const { return messageLabel_; }

    // Starts a fill with the trimmed request, unless it is blank or a fill is running.
    void startFill();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(const QString &message);
    void updateState();

    std::shared_ptr<const TextAssistant> assistant_;
    Fill fill_;
    QString help_;
    QString message_;
    bool working_ = false;
    QLineEdit *edit_ = nullptr;
    BusyIndicator *spinner_ = nullptr;
    QPushButton *fillButton_ = nullptr;
    QLabel *messageLabel_ = nullptr;
};

} // namespace corvane
