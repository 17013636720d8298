#pragma once

// The one-line queue strip at the bottom of the main window, shown while the queue panel is closed:
// "Queue", how many transfers are active, a warning sign with how many need attention (orange from one on,
// grey at none), and "Show", which asks for the panel. It draws the counts it is given and keeps nothing
// else. GUI thread only.

#include "Corvane/QueueCounts.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace corvane {

class QueueSummary : public QWidget {
    Q_OBJECT
public:
    explicit QueueSummary(QWidget *parent = nullptr);

    void setCounts(const QueueCounts &counts);
    const QueueCounts &counts() const { return counts_; }

    QLabel *activeLabel() const { return active_; }
    QLabel *attentionLabel() const { return attention_; }
    QPushButton *showButton() const { return show_; }
    // The colour the attention count is drawn in.
    QColor attentionColor() const;

signals:
    // "Show" was pressed.
    void expand();

protected:
    void changeEvent(QEvent *event) override;

private:
    void draw();

    QueueCounts counts_;
    QLabel *active_;
    QLabel *attentionIcon_;
    QLabel *attention_;
    QPushButton *show_;
};

} // namespace corvane
