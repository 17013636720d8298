#pragma once

// The rows of a pane's full list: one row per visible entry of a PaneModel, in its order, with the columns
// name (and icon), extension, attributes, size and date. No widget per row: PaneRowDelegate paints them.
//
// The model resets only when the visible entries change; a cursor move or a change of marks reports the rows
// whose state changed and nothing else. The rows are the pane's visible entries themselves, shared, never a
// copy; per row the model keeps one byte of state. Texts are made when a row is drawn and kept for the rows
// drawn lately (a bounded number) until the entries or the measured folder sizes change. GUI thread only.

#include "Corvane/Pane/ListingTexts.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/VisibleEntries.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QUrl>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

class LocalIcons;
class StylingModel;
struct StylingRule;

class PaneListingModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { nameColumn, extensionColumn, attributesColumn, sizeColumn, dateColumn, columns };

    enum Role {
        isCursorRole = Qt::UserRole + 1, // bool: the cursor is on this row (and not on the parent row)
        isMarkedRole,                    // bool: the row's name is marked
        sortKeyRole,                     // header only: the PaneSortKey of a sortable column, else none
        fileIconRole,                    // QIcon: the entry's icon, no styling rule: on this computer the one
                      // found for its path once looked up, else the generic one by kind and
                      // name
        isParentRowRole, // bool: the row stands for the enclosing folder (ParentRowModel)
    };

    // `styling` may be null (no rules apply); it must outlive the model when given.
    explicit PaneListingModel(PaneModel &pane, StylingModel *styling = nullptr, QObject *parent = nullptr);

    PaneModel &pane() const { return pane_; }
    const RemoteEntry &entry(int row) const;
    // The row of the entry with this name, or -1.
    int rowOf(const std::string &name) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The sort key behind a column, or none ("Attr" never sorts).
    static std::optional<PaneSortKey> sortKey(int column);

    // A click on a row: the cursor goes to the entry, Control toggles its mark, Shift extends the marks.
    void click(int row, Qt::KeyboardModifiers modifiers);
    // A double click: opens the entry, as the pane opens entries.
    void open(int row);
    // Before a row menu's action: acts on the marks when the row is marked, else on the row alone.
    void prepareContextMenu(int row);
    // The file URLs a drag or a share that starts on the row carries: `entryUrl` alone when the row is not
    // marked, else every marked entry in visible order (folders as folder URLs; an entry without a full path,
    // possible in a flat listing, left out).
    QList<QUrl> dragUrls(int row, const QUrl &entryUrl) const;
    // The file URL of an entry at the local `path`: a folder URL (ending in "/") for a folder.
    static QUrl entryUrl(const RemoteEntry &entry, const std::string &path);

private:
    struct Texts {
        QString name, extension, attributes, size, date, spoken;
        const StylingRule *rule = nullptr;
    };
    enum State : unsigned char { cursorState = 1, markedState = 2 };

    void paneChanged(PaneModel::Field field);
    void sizesChanged();
    void rebuild();
    void refreshStates();
    void dropTexts();
    const Texts &texts(int row) const;
    unsigned char stateOf(const std::string &name) const;
    QIcon icon(int row) const;
    QIcon fileIcon(int row) const;
    void iconsArrived(const QStringList &paths);

    PaneModel &pane_;
    QPointer<StylingModel> styling_;
    DateText dateText_;
    const std::vector<std::string> &names() const { return shown_->names; }

    std::shared_ptr<const VisibleListing> shown_; // never null
    std::vector<unsigned char> states_;
    mutable std::unordered_map<int, Texts> texts_; // by row, of the rows drawn lately
    LocalIcons *localIcons_;
    mutable QHash<QString, int> iconRows_; // the rows whose icon is being looked up, by path
};

} // namespace corvane
