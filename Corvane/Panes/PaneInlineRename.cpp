/*
 * Keeps the open editor in step with the rename name held in the pane's view state. show() turns
 * that name into a table cell and has the table open a persistent editor there; makeEditor()
 * builds the field and ties its two outcomes to commit() and to clearing the name. carry() saves
 * the unfinished edit before close() drops the field, and the next show() takes it up.
 */
#include "Corvane/Panes/PaneInlineRename.h"

#include "Corvane/Pane/PaneListingModel.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneOperations.h"
#include "Corvane/Pane/PaneRequests.h"
#include "Corvane/Pane/PaneViewState.h"
#include "Corvane/Panes/ParentRowModel.h"

#include <QTableView>

#include <utility>

namespace corvane {

PaneInlineRename::PaneInlineRename(PaneModel &pane, PaneRequests &requests, Listing listing, QObject *parent)
    : QObject(parent), pane_(pane), requests_(requests), listing_(std::move(listing))
{}

PaneInlineRename::~PaneInlineRename() = default;

QWidget *PaneInlineRename::makeEditor(QWidget *parent, const QModelIndex &index)
{
    // Table rows and entry rows are numbered differently, so the index is converted first; a row
    // with no entry behind it gets no editor.
    const int row = listing_.rows.entryRow(index.row());
    if (row < 0 || row >= listing_.entries.rowCount())
        return nullptr;
    const RemoteEntry entry = listing_.entries.entry(row);
    auto *editor = new InlineRenameEditor(QString::fromStdString(lastPathComponent(entry.name)),
                                          entry.kind == RemoteEntry::Kind::directory
                                              ? InlineRenameEditor::Selection::wholeName
                                              : InlineRenameEditor::Selection::beforeExtension,
                                          parent);
    // The lambda holds its own copy of the entry, so a listing that changes under the open field
    // does not change what is renamed.
    connect(editor, &InlineRenameEditor::committed, this,
            [this, entry](const QString &newName) { commit(entry, newName); });
    connect(editor, &InlineRenameEditor::cancelled, this,
            [this] { pane_.viewState().setInlineRenameName(std::nullopt); });
    editor_ = editor;
    return editor;
}

void PaneInlineRename::show()
{
    const auto &name = pane_.viewState().inlineRenameName();
    // A negative row covers no name, another layout and a name that is not listed; all three end
    // with the field closed.
    const int row = name && listing_.fullLayoutShown() ? listing_.entries.rowOf(*name) : -1;
    const QModelIndex index =
        row < 0 ? QModelIndex() : listing_.rows.index(listing_.rows.row(row), PaneListingModel::nameColumn);
    // The same cell with its field still open is left alone, so a repeated call does not discard
    // typed text.
    if (editor_ && index.isValid() && index_ == index)
        return;
    close();
    // Taken out before the early return: a carried edit serves one show() and cannot turn up in a
    // later rename.
    std::optional<CarriedEdit> carried = std::exchange(carriedEdit_, std::nullopt);
    if (!index.isValid())
        return;
    // Opening the editor runs makeEditor() through the delegate, which sets editor_ for the check
    // that follows.
    index_ = index;
    listing_.full.openPersistentEditor(index);
    if (editor_ && carried && carried->name == *name)
        editor_->resume(carried->edit);
}

void PaneInlineRename::close()
{
    if (editor_) {
        // The field goes without a call; a field holding the focus hands it to the listing first, so that it
        // does not wander off to whatever widget comes next.
        editor_->detach();
        if (listing_.area.window()->focusWidget() == editor_)
            listing_.area.setFocus(Qt::OtherFocusReason);
    }
    // A persistent index turns invalid when its row is removed, and the view has no cell to close
    // then.
    if (index_.isValid())
        listing_.full.closePersistentEditor(index_);
    index_ = QPersistentModelIndex();
    editor_ = nullptr;
}

void PaneInlineRename::carry()
{
    // The snapshot must precede close(), which lets go of the field.
    if (editor_ && pane_.viewState().inlineRenameName())
        carriedEdit_ = CarriedEdit{*pane_.viewState().inlineRenameName(), editor_->snapshot()};
    close();
}

void PaneInlineRename::commit(const RemoteEntry &entry, const QString &newName)
{
    // The pane and the application outlive this rename; the outcome reaches whichever is left.
    pane_.operations()
        .rename(entry, newName.toStdString())
        .then(&pane_, [rename = QPointer(this), pane = &pane_, requests = &requests_,
                       name = entry.name](PaneOperations::OperationText failure) {
            std::optional<QString> text;
            if (failure)
                text = QString::fromStdString(*failure);
            // The QPointer is null once this object is destroyed; the steps below then stand in
            // for finish().
            if (rename)
                return rename->finish(name, std::move(text));
            if (text)
                emit requests->failureReported(*text);
            if (pane->viewState().inlineRenameName() == name)
                pane->viewState().setInlineRenameName(std::nullopt);
        });
}

void PaneInlineRename::finish(const std::string &name, std::optional<QString> failure)
{
    emit ended(std::move(failure));
    // A second rename in place started meanwhile stays open.
    if (pane_.viewState().inlineRenameName() == name)
        pane_.viewState().setInlineRenameName(std::nullopt);
}

} // namespace corvane
