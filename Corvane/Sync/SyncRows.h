#pragma once

// The rows of the synchronisation sheet's plan and how they are drawn: one row per entry of the current
// mode's plan, read from the model when drawn (a plan of 100,000 entries holds no copy and no widget per
// row). A row shows the action's symbol in its colour, the relative path cut in the middle and, at the
// trailing end, the description in the caption size; a two-way conflict row draws its resolution choice (150
// wide) in front of the description, and a click there opens the real pop-up, which writes the decision to
// the model at once. GUI thread only.

#include "Corvane/Sync/SyncModel.h"

#include <QAbstractListModel>
#include <QColor>
#include <QComboBox>
#include <QPointer>
#include <QStyledItemDelegate>

#include <optional>

namespace corvane {

// What one row shows, whichever the mode.
struct SyncRowLook {
    enum class Tone { secondary, green, blue, orange, red };
    QString symbol;
    Tone tone = Tone::secondary;
    QString description;
    bool pathIsSecondary = false; // nothing happens to the file
};

namespace SyncRowLooks {
SyncRowLook of(const SyncPlan::Entry &entry);
SyncRowLook of(const TwoWaySync::Entry &entry);
QColor colour(SyncRowLook::Tone tone, const QPalette &palette);
// The resolution choice's options, in order, and their texts.
inline constexpr TwoWaySync::Resolution choices[] = {
    TwoWaySync::Resolution::skip, TwoWaySync::Resolution::keepLeft, TwoWaySync::Resolution::keepRight};
QString choiceText(TwoWaySync::Resolution resolution);
} // namespace SyncRowLooks

class SyncRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        symbolRole = Qt::UserRole + 1, // the symbol's name
        toneRole,                      // a SyncRowLook::Tone as int
        descriptionRole,
        secondaryPathRole, // bool
        conflictRole,      // bool: the row has a resolution choice
        resolutionRole,    // a TwoWaySync::Resolution as int (skip when undecided); conflicts only
        choiceLabelRole,   // the choice's spoken label, "<path>: <description>"; conflicts only
    };

    explicit SyncRowsModel(SyncModel &model, QObject *parent = nullptr);

    // Shows the plan of the model's current mode again.
    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    SyncModel &model_;
    SyncModel::Mode shown_ = SyncModel::Mode::oneWay;
};

class SyncRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int choiceWidth = 150;
    static constexpr int spacing = 8;
    static constexpr int symbolSide = 16;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where a conflict row's choice sits within `row`.
    static QRect choiceRect(const QStyleOptionViewItem &option, const QModelIndex &index);

    // The pop-up open now, if any.
    QComboBox *openChoice() const { return open_; }

private:
    mutable QPointer<QComboBox> open_;
};

} // namespace corvane
