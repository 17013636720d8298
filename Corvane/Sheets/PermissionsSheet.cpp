/*
 * Shows a file mode as a grid of three user classes by three kinds of access and keeps mode_ as
 * the single current value. Each box is bound to one bit: toggling it updates mode_ and then the
 * octal text under the grid. The confirm button hands mode_ to the awaited action if one was
 * given, otherwise to the plain one. Both constructors build the same sheet, the awaited one by
 * passing on an empty Apply.
 */
#include "Corvane/Sheets/PermissionsSheet.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace corvane {
namespace {

// One entry of either table below. The label is marked for translation but stored untranslated, so
// it must go through tr() when shown; the number is a shift in one table and a bit value in the
// other.
struct Labelled {
    const char *label;
    int number;
};

// Rows: the classes of users and the shift of their bits. Columns: the kinds of access and their bit.
constexpr std::array<Labelled, 3> classes{{{QT_TRANSLATE_NOOP("corvane::PermissionsSheet", "Owner"), 6},
                                           {QT_TRANSLATE_NOOP("corvane::PermissionsSheet", "Group"), 3},
                                           {QT_TRANSLATE_NOOP("corvane::PermissionsSheet", "Everyone"), 0}}};
constexpr std::array<Labelled, 3> accesses{{{QT_TRANSLATE_NOOP("corvane::PermissionsSheet", "Read"), 4},
                                            {QT_TRANSLATE_NOOP("corvane::PermissionsSheet", "Write"), 2},
                                            {QT_TRANSLATE_NOOP("corvane::PermissionsSheet", "Execute"), 1}}};

} // namespace

PermissionsSheet::PermissionsSheet(const QString &entryName, std::uint16_t mode, AwaitedApply onApply,
                                   QWidget *parent)
    : PermissionsSheet(entryName, mode, Apply(), parent)
{
    awaitedApply_ = std::move(onApply);
}

PermissionsSheet::PermissionsSheet(const QString &entryName, std::uint16_t mode, Apply onApply,
                                   QWidget *parent)
    : SheetFrame(tr("Permissions for %1").arg(entryName), tr("Apply"), parent), onApply_(std::move(onApply)),
      mode_(mode)
{
    setFixedWidth(360);
    auto *grid = new QGridLayout;
    for (std::size_t column = 0; column < accesses.size(); ++column) {
        auto *heading = new QLabel(tr(accesses[column].label), this);
        QFont caption = heading->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        heading->setFont(caption);
        grid->addWidget(heading, 0, static_cast<int>(column) + 1);
    }
    for (std::size_t row = 0; row < classes.size(); ++row) {
        grid->addWidget(new QLabel(tr(classes[row].label), this), static_cast<int>(row) + 1, 0);
        for (std::size_t column = 0; column < accesses.size(); ++column) {
            // Group and Write, for example, give 2 << 3, which is 020 in octal.
            const auto bit = static_cast<std::uint16_t>(accesses[column].number << classes[row].number);
            auto *box = new QCheckBox(this);
            box->setAccessibleName(tr(classes[row].label) + ' ' + tr(accesses[column].label));
            // Set before the connection: a toggle handled now would use modeLabel_, which is
            // created only after the grid.
            box->setChecked((mode_ & bit) != 0);
            connect(box, &QCheckBox::toggled, this, [this, bit](bool on) {
                // Changes only this box's bit, so bits without a box are kept: 04644 with Group
                // Write switched on becomes 04664.
                mode_ =
                    on ? static_cast<std::uint16_t>(mode_ | bit) : static_cast<std::uint16_t>(mode_ & ~bit);
                modeLabel_->setText(modeText(mode_));
            });
            grid->addWidget(box, static_cast<int>(row) + 1, static_cast<int>(column) + 1);
            // Stored row by row: Group Write lands at 1 * 3 + 1 = 4.
            boxes_[row * accesses.size() + column] = box;
        }
    }
    // Labels and boxes use columns 0 to 3; the empty column 4 takes the spare width, so they stay
    // close together.
    grid->setColumnStretch(4, 1);
    addRow(grid);

    modeLabel_ = new QLabel(modeText(mode_), this);
    modeLabel_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    styleAsSecondary(modeLabel_);
    addRow(modeLabel_);

    auto *note = new QLabel(tr("Applies to this item only. Owner and group are not changed."), this);
    note->setWordWrap(true);
    styleAsSecondary(note, 0.85);
    addRow(note);

    connect(confirmButton(), &QPushButton::clicked, this, [this] {
        if (awaitedApply_)
            awaitAction([this] { return awaitedApply_(mode_); });
        else
            runAction([onApply = onApply_, mode = mode_] { return onApply(mode); });
    });
}

// Matches the translated class and access joined by a space, such as "Owner Read" when the
// interface is untranslated; null when no box has that name.
QCheckBox *PermissionsSheet::checkBox(const QString &accessibleName) const
{
    for (QCheckBox *box : boxes_)
        if (box->accessibleName() == accessibleName)
            return box;
    return nullptr;
}

QString PermissionsSheet::modeText(std::uint16_t mode)
{
    // Pads to at least three octal digits: 5 gives "005", 0644 gives "644", and 04755 gives "4755"
    // in full.
    return QString::asprintf("%03o", static_cast<unsigned>(mode));
}

} // namespace corvane
