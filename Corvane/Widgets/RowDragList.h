#pragma once

// The list of an editor whose rows stand for the elements of a model's list (styling rules, toolbar
// buttons), reordered by dragging. The list never moves its items itself: a drag carries the dragged rows'
// identifiers, and a drop turns them into the offsets they have in the model's list now and asks the model
// to move them before the row under the drop point (after the last row: to the end). The editor builds the
// rows again from the model, so what is shown is always what the model holds. GUI thread only.

#include "TransferCore/Uuid.h"

#include <QListWidget>

class QHBoxLayout;
class QLineEdit;

#include <functional>
#include <vector>

namespace corvane {

class RowDragList : public QListWidget {
    Q_OBJECT
public:
    // Each item holds its element's identifier as text under this role.
    static constexpr int idRole = Qt::UserRole;

    // `mimeType` names what a drag carries (a drop of anything else is refused); `ids` gives the model's
    // identifiers in list order; `move` is the model's move (offsets, destination counted before the move).
    RowDragList(const QString &mimeType, std::function<std::vector<Uuid>()> ids,
                std::function<void(std::vector<int>, int)> move, QWidget *parent = nullptr);

    // The identifier an item holds, none for an item without one.
    static std::optional<Uuid> itemId(const QListWidgetItem &item);

    // Shows one row per identifier of `ids` (the model's list). While the rows stand for the same
    // identifiers in the same order they are kept and handed to `update` with their offset, so that the
    // field being typed in keeps its focus and cursor; otherwise they are all made again by `make`.
    void showRows(const std::vector<Uuid> &ids, const std::function<QWidget *(std::size_t)> &make,
                  const std::function<void(QWidget *, std::size_t)> &update);

    // -- Helpers for the rows --
    // A row: a widget with a horizontal line (margins 4 and 2, spacing 8) whose first part is a label 20
    // wide for the symbol, named "symbolName".
    static QWidget *makeRow(QHBoxLayout *&line, const char *symbolName);
    // The part of a row with this object name.
    template <class Widget> static Widget *part(QWidget *row, const char *name)
    {
        return row->findChild<Widget *>(QString::fromLatin1(name));
    }
    // Sets the text unless the field holds it already (the field being typed in keeps its cursor); a field
    // not being edited shows the start of a long text.
    static void setFieldText(QLineEdit *field, const QString &text);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    void dropEvent(QDropEvent *event) override;

private:
    QString mimeType_;
    std::function<std::vector<Uuid>()> ids_;
    std::function<void(std::vector<int>, int)> move_;
};

} // namespace corvane
