#pragma once

// The popup of a failed queue row's explain button: asks the assistant once per opening why the item may
// have failed, shows a spinner meanwhile, then the explanation (selectable) or, in orange, why there is none,
// with a note that the model wrote it and that it changes nothing. Closing the popup stops the request; a
// late answer is dropped. GUI thread only.

#include "Corvane/Assistant/AssistantSupport.h"
#include "TransferCore/Assistant/FailureReport.h"

#include <QWidget>

class QLabel;

namespace corvane {

class BusyIndicator;

class FailureExplanationView : public QWidget {
    Q_OBJECT
public:
    FailureExplanationView(std::shared_ptr<const TextAssistant> assistant, FailureReport report,
                           QWidget *parent = nullptr);

    // The explanation, or why there is none; empty while the request runs.
    QString explanation() const;
    QString failure() const;
    bool isWaiting() const;

    QLabel *textLabel() const { return text_; }
    QLabel *failureLabel() const { return failure_; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const TextAssistant> assistant_;
    FailureReport report_;
    BackgroundTask work_;
    Generation generation_;
    BusyIndicator *spinner_ = nullptr;
    QLabel *text_ = nullptr;
    QLabel *failure_ = nullptr;
};

} // namespace corvane
