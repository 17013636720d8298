#pragma once

// A plain view of one pane until the pane's own listing view takes its place: the folder, then the visible
// names in the pane's order (folders with a folder icon), or a line that says the folder is being listed, is
// empty or could not be listed. It only draws; it follows the pane's changes. GUI thread only.

#include <QWidget>

class QLabel;
class QListWidget;

namespace corvane {

class PaneModel;

class PaneListing : public QWidget {
    Q_OBJECT
public:
    explicit PaneListing(PaneModel &pane, QWidget *parent = nullptr);

    QListWidget *list() const { return list_; }
    // The line shown instead of the list (loading, empty, failed), or empty while the list shows.
    QString status() const;

private:
    void refresh();

    PaneModel &pane_;
    QLabel *location_;
    QListWidget *list_;
    QLabel *status_;
};

} // namespace corvane
