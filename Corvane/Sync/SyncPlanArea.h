#pragma once

// The synchronisation sheet's plan area: while a scan reads, a spinner with "Reading both folders…"; the
// plan of the current mode as a list once a scan found something to list; otherwise a centred text (what a
// scan does, or that there is nothing to compare).

#include <QStackedWidget>

class QLabel;
class QListView;

namespace corvane {

class SyncModel;
class SyncRowDelegate;
class SyncRowsModel;

class SyncPlanArea : public QStackedWidget {
    Q_OBJECT
public:
    // The pages, in this order.
    enum Page { readingPage, listPage, textPage };

    explicit SyncPlanArea(SyncModel &model, QWidget *parent = nullptr);

    // Shows the page `model` calls for.
    void follow(const SyncModel &model);

    QLabel *planText() const { return planText_; }
    QListView *list() const { return list_; }
    SyncRowsModel *rows() const { return rows_; }
    SyncRowDelegate *rowDelegate() const { return delegate_; }

private:
    QLabel *planText_ = nullptr;
    QListView *list_ = nullptr;
    SyncRowsModel *rows_ = nullptr;
    SyncRowDelegate *delegate_ = nullptr;
};

} // namespace corvane
