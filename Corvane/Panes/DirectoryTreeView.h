#pragma once

// The folder tree's column beside a pane's listing: the visible rows of a DirectoryTreeModel in a list view
// drawn by one delegate (no widget per row). A row shows, indented 12 pixels per level, a chevron that folds
// or unfolds the folder, then the folder's icon and name (which send the pane there) with a small busy
// indicator while the folder is listed, and the failure of its listing in orange while it is unfolded.
//
// The rows follow the model's signals: a node's rows below it are replaced when it folds, unfolds or gets
// its children, so the list keeps its scroll position. Everything runs on the GUI thread.

#include "Corvane/Pane/DirectoryTree.h"

#include <QAbstractListModel>
#include <QBasicTimer>
#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

class QListView;

namespace corvane {

class LocalIcons;
class PaneModel;

// The visible rows of a tree, depth first.
class DirectoryTreeRows : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        depthRole = Qt::UserRole + 1, // int
        expandedRole,                 // bool
        loadingRole,                  // bool
        failureRole,                  // QString, empty when none
        pathRole,                     // QString
        disclosureLabelRole,          // "Expand …" or "Collapse …"
        goToLabelRole,                // "Go to …"
    };
    // Assistive technology reads a row as its "Go to …" label, described by its "Expand …" or "Collapse …".

    explicit DirectoryTreeRows(DirectoryTreeModel &tree, QObject *parent = nullptr);

    // Whether the tree's folders are on this computer now: they then show the icons found for their paths
    // (the home and XDG user folders, mounted volumes), else the generic folder icon.
    void setOnThisComputer(std::function<bool()> onThisComputer);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const std::vector<DirectoryTreeRow> &rows() const { return rows_; }
    // The node of a row; none outside the rows.
    DirectoryTreeNode *node(int row) const;
    // Whether a node shown or unfolded is being listed.
    bool anyLoading() const { return loading_ > 0; }

signals:
    void anyLoadingChanged();

private:
    void resetRows();
    void observe(DirectoryTreeNode *node);
    void refreshBelow(DirectoryTreeNode *node);
    void rowChanged(const DirectoryTreeNode *node);
    std::optional<int> rowOf(const DirectoryTreeNode *node) const;

    QPointer<DirectoryTreeModel> tree_;
    std::vector<DirectoryTreeRow> rows_;
    std::unordered_set<const DirectoryTreeNode *> observed_;
    int loading_ = 0;
    QIcon folderIcon_;
    LocalIcons *localIcons_;
    std::function<bool()> onThisComputer_;
};

// Draws one row; also tells which part of a row a point falls on.
class DirectoryTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    enum class Part { none, disclosure, goTo };

    // Where a row's parts lie in its rectangle.
    struct Layout {
        QRect disclosure;
        QRect icon;
        QRect name;
        QRect busy;    // empty unless listing
        QRect failure; // empty unless a failure is shown
    };
    static Layout layout(const QStyleOptionViewItem &option, const QModelIndex &index);
    static Part partAt(const QStyleOptionViewItem &option, const QModelIndex &index, QPoint point);

    static constexpr int indentPerLevel = 12;
    static constexpr int spacing = 4;
    static constexpr int disclosureWidth = 14;
    static constexpr int iconSide = 14;
    static constexpr int busySide = 12;
    static constexpr int margin = 6;
    static constexpr int rowHeight = 22;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The column: the rows of one pane's tree. Coming into view unfolds the root; a chevron folds or unfolds
// its folder, listing it through the pane's service of the moment; a folder's icon or name sends the pane
// there (a locked tab refuses as for any move).
class DirectoryTreeView : public QWidget {
    Q_OBJECT
public:
    DirectoryTreeView(DirectoryTreeModel &tree, PaneModel &pane, QWidget *parent = nullptr);

    static constexpr int minimumColumnWidth = 180;
    static constexpr int idealColumnWidth = 190;

    QSize sizeHint() const override;
    QListView *list() const { return list_; }
    DirectoryTreeRows *rows() const { return rows_; }

    // What the row's chevron and its folder do when pressed.
    void pressDisclosure(int row);
    void pressGoTo(int row);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followLoading();

    QPointer<DirectoryTreeModel> tree_;
    QPointer<PaneModel> pane_;
    DirectoryTreeRows *rows_;
    QListView *list_;
    QBasicTimer spin_;
};

} // namespace corvane
