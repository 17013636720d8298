#pragma once

// The rename in place of a pane's full layout: a field in the name cell of the entry the pane's view state
// names (inlineRenameName), opened while the full layout shows that entry. A commit runs
// PaneOperations::rename on the entry and name taken then and reports the outcome (ended, none on success),
// clearing inlineRenameName unless it names another entry by then; a cancel clears it at once. When the
// listing is gone before the outcome, a failure goes to the application's failure alert. A listing rebuilt
// under an open field carries the text typed so far, its selection and its state over into the new field.
// GUI thread only.

#include "Corvane/Sheets/InlineRenameEditor.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QModelIndex;
class QTableView;
class QWidget;

namespace corvane {

class PaneRequests;
class PaneListingModel;
class PaneModel;
class ParentRowModel;
struct RemoteEntry;

class PaneInlineRename : public QObject {
    Q_OBJECT
public:
    // The full layout and its rows; `fullLayoutShown` says whether that layout shows now. `area` is the
    // widget that takes the focus back from a field that goes. All of them must outlive the rename.
    struct Listing {
        QWidget &area;
        QTableView &full;
        PaneListingModel &entries;
        ParentRowModel &rows;
        std::function<bool()> fullLayoutShown;
    };

    PaneInlineRename(PaneModel &pane, PaneRequests &requests, Listing listing, QObject *parent = nullptr);
    ~PaneInlineRename() override;

    // The field open in the full layout, or null.
    InlineRenameEditor *editor() const { return editor_; }
    // The field for the name cell at `index`, made by the full layout's delegate.
    QWidget *makeEditor(QWidget *parent, const QModelIndex &index);
    // Opens (or closes) the field for the entry the view state names now.
    void show();
    // Keeps the field's edit over a rebuild of the rows, which drops the field.
    void carry();

signals:
    // A committed rename has ended: none when it succeeded, else the text to show.
    void ended(std::optional<QString> failure);

private:
    void close();
    void commit(const RemoteEntry &entry, const QString &newName);
    void finish(const std::string &name, std::optional<QString> failure);

    PaneModel &pane_;
    PaneRequests &requests_;
    const Listing listing_;
    QPointer<InlineRenameEditor> editor_;
    QPersistentModelIndex index_;
    // An edit carried over a rebuild of the listing, for the entry of that name.
    struct CarriedEdit {
        std::string name;
        InlineRenameEditor::Snapshot edit;
    };
    std::optional<CarriedEdit> carriedEdit_;
};

} // namespace corvane
