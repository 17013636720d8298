#pragma once

// The one-line queue strip at the bottom of the main window, shown while the queue panel is closed:
// "Queue", how many transfers are active, a warning sign with how many need attention (orange from one on,
// grey at none), and "Show", which asks for the panel. It draws the counts it is given and keeps nothing
// else. GUI thread only.

#include "Corvane/Queue/QueueCounts.h"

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

    // What the strip and the queue panel show of the counts: "<n> active", and the attention count beside
    // its warning sign, orange from one on and in the secondary colour at none, spoken as "<n> needing
    // attention".
    static QString activeText(std::int64_t active);
    static QColor attentionColor(std::int64_t attention, const QPalette &palette);
    static void drawAttention(QLabel &icon, QLabel &count, std::int64_t attention);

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
