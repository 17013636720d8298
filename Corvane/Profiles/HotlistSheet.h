#pragma once

// The "Go to" sheet: server favourites, local favourites and the folders the focused pane showed recently,
// in three sections, narrowed by a filter that keeps the keyboard focus. Up and Down in the filter move the
// selection (it never wraps), Return opens the selected row (or the first), a double click opens a row, and
// opening closes the sheet. "Add This Folder" (Ctrl+=) adds the focused pane's folder and closes; "Remove",
// shown only while a local favourite is selected, removes it and keeps the sheet open; "Close" and Escape
// close.
//
// The sheet knows no model: its host hands it the lists and the actions, and hands it new lists while it
// shows (a local favourite removed from it disappears at once). Its own state (filter, selection) starts
// afresh each time one is built: empty filter, the first row selected.
//
// Filtering keeps the rows whose texts contain the filter as typed (not trimmed), ignoring letter case but
// not accents, both compared in NFC. Row ids: "favorite-" + the favourite's id in upper case, "local-" +
// path, "recent-" + path; a folder both kept and recent is listed twice, under two ids. GUI thread only.

#include "TransferCore/Bookmarks/FavoritePath.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace corvane {

class HotlistSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize sheetSize{480, 420};

    // One row: a server favourite, a local favourite or a recent folder.
    struct Item {
        enum class Kind { favorite, local, recent };
        Kind kind = Kind::recent;
        FavoritePath favorite; // only for Kind::favorite
        std::string path;      // only for Kind::local and Kind::recent

        QString id() const;
        bool operator==(const Item &) const = default;
    };

    struct Lists {
        std::vector<FavoritePath> favorites;     // in the store's order
        std::vector<std::string> localFavorites; // in the order they were added
        std::vector<std::string> recentLocations;
    };

    // What the host does for the sheet. Each is called on the GUI thread and returns at once.
    struct Actions {
        // The name of a favourite's server ("a server" when it is no longer saved).
        std::function<QString(const Uuid &profileID)> profileName;
        // Adds the focused pane's folder as a favourite.
        std::function<void()> addCurrent;
        std::function<void(const std::string &path)> removeLocal;
        std::function<void(const FavoritePath &favorite)> openFavorite;
        // A local favourite, which is always a folder of this computer.
        std::function<void(const std::string &path)> openLocal;
        // A folder of the focused pane's own history, on whatever that pane shows.
        std::function<void(const std::string &path)> openRecent;
    };

    HotlistSheet(Lists lists, Actions actions, QWidget *parent = nullptr);

    // The host's lists as they change; the selection stays as it is, also when its row has gone.
    void setFavorites(std::vector<FavoritePath> favorites);
    void setLocalFavorites(std::vector<std::string> folders);

    std::vector<FavoritePath> filteredFavorites() const;
    std::vector<std::string> filteredLocalFavorites() const;
    std::vector<std::string> filteredRecentLocations() const;
    // The rows in display order: favourites, local favourites, recent folders.
    std::vector<Item> items() const;

    // The id of the selected row; none, or an id no longer shown, is possible.
    const std::optional<QString> &selection() const { return selection_; }
    void setSelection(std::optional<QString> id);
    // One row up (-1) or down (+1), held at the ends; from no shown selection, the first row going down and
    // the last going up. Nothing without rows.
    void moveSelection(int step);
    // Opens the selected row, or the first row when the selection is not shown, and closes the sheet;
    // nothing without rows.
    void openSelection();

    // -- Parts, for tests and screenshots --
    QLineEdit *filterField() const { return filter_; }
    QListWidget *list() const { return list_; }
    // The line shown in place of the list when there are no rows.
    QLabel *emptyText() const { return emptyText_; }
    QPushButton *addButton() const { return add_; }
    QPushButton *removeButton() const { return remove_; }
    QPushButton *closeButton() const { return close_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void filterChanged();
    // Fills the list from items(), then shows the selection.
    void rebuildList();
    void showSelection();
    void open(const Item &item);
    std::optional<Item> itemWithId(const QString &id) const;

    Lists lists_;
    Actions actions_;
    QString filterText_;
    std::optional<QString> selection_;
    QLineEdit *filter_ = nullptr;
    QStackedWidget *pages_ = nullptr;
    QListWidget *list_ = nullptr;
    QLabel *emptyText_ = nullptr;
    QPushButton *add_ = nullptr;
    QPushButton *remove_ = nullptr;
    QPushButton *close_ = nullptr;
    bool fillingList_ = false;
};

} // namespace corvane
