/*
 * Builds a form of nine permission menus, an optional time and a choice of reach, and turns it
 * into one AttributeChange. The handlers of these controls write to change_ or setsDate_ and then
 * call refresh, which works out the enabled states and the count text from the fields. The
 * constructor adds the rows from top to bottom and calls refresh last, since it touches widgets
 * from several rows. count works on copies in the background and brings its total back in
 * affected_, while confirm hands the finished change over once.
 */
#include "Corvane/Sheets/AttributeSheet.h"

#include "Corvane/Shared/CountWords.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/PromptParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <chrono>

namespace corvane {
namespace {

using BitChange = AttributeChange::BitChange;
using PromptParts::TextStyle;
using PromptParts::Tone;

// The headings and the menus share choiceWidth, which keeps each heading centred over its column.
constexpr int labelWidth = 64;
constexpr int choiceWidth = 110;

// Rows: the classes of users and the shift of their bits. Columns: the kinds of access and their bit.
struct Labelled {
    const char *label;
    int number;
};
constexpr std::array<Labelled, 3> classes{{{QT_TRANSLATE_NOOP("corvane::AttributeSheet", "Owner"), 6},
                                           {QT_TRANSLATE_NOOP("corvane::AttributeSheet", "Group"), 3},
                                           {QT_TRANSLATE_NOOP("corvane::AttributeSheet", "Others"), 0}}};
constexpr std::array<Labelled, 3> accesses{{{QT_TRANSLATE_NOOP("corvane::AttributeSheet", "Read"), 4},
                                            {QT_TRANSLATE_NOOP("corvane::AttributeSheet", "Write"), 2},
                                            {QT_TRANSLATE_NOOP("corvane::AttributeSheet", "Execute"), 1}}};
// The words of the menus, in the order of the cases they stand for.
constexpr std::array<const char *, 3> choiceWords{QT_TRANSLATE_NOOP("corvane::AttributeSheet", "leave"),
                                                  QT_TRANSLATE_NOOP("corvane::AttributeSheet", "add"),
                                                  QT_TRANSLATE_NOOP("corvane::AttributeSheet", "remove")};

// Now, to the minute: the picker shows hours and minutes, and what it shows is what is applied.
QDateTime thisMinute()
{
    QDateTime now = QDateTime::currentDateTime();
    // A QTime made from hour and minute has zero seconds and milliseconds, so 14:05:37 becomes
    // 14:05:00.
    now.setTime(QTime(now.time().hour(), now.time().minute()));
    return now;
}

Date dateOf(const QDateTime &time)
{
    // Goes through milliseconds since the epoch, which name the same instant whatever time zone
    // the picker shows.
    return corvane::toDate(
        std::chrono::system_clock::time_point{std::chrono::milliseconds{time.toMSecsSinceEpoch()}});
}

} // namespace

// The title reads targets.size() safely before the list is moved, because the base class is
// initialised ahead of the members.
AttributeSheet::AttributeSheet(std::vector<AttributeChange::Target> targets, ServiceSource service,
                               const Place &place, Apply apply, QWidget *parent)
    : SheetFrame(CountWords::counted("AttributeSheet", static_cast<std::int64_t>(targets.size()),
                                     "Change attributes of %1 item", "Change attributes of %1 items"),
                 tr("Apply"), parent),
      targets_(std::move(targets)), service_(std::move(service)), apply_(std::move(apply))
{
    setFixedWidth(520);
    addMaskGrid();
    addDateRows();
    addRow(PromptParts::divider());
    addReachRows();
    addCountRow();
    if (!place.isThisMachine()) {
        serverNote_ =
            PromptParts::label(tr("A server may allow one of these and not the other. Anything it has "
                                  "not said it can do is not attempted, and the report says which."),
                               TextStyle::caption, Tone::secondary);
        serverNote_->setParent(this);
        addRow(serverNote_);
    }
    connect(confirmButton(), &QPushButton::clicked, this, &AttributeSheet::confirm);
    // Fills the count label, which starts empty, and sets the first state of the Apply button.
    refresh();
}

void AttributeSheet::addMaskGrid()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, labelWidth);
    for (std::size_t column = 0; column < accesses.size(); ++column) {
        QLabel *heading = PromptParts::label(tr(accesses[column].label), TextStyle::caption, Tone::secondary,
                                             PromptParts::Wrap::no);
        heading->setParent(this);
        heading->setFixedWidth(choiceWidth);
        heading->setAlignment(Qt::AlignCenter);
        grid->addWidget(heading, 0, static_cast<int>(column) + 1);
    }
    for (std::size_t row = 0; row < classes.size(); ++row) {
        auto *name = new QLabel(tr(classes[row].label), this);
        name->setFixedWidth(labelWidth);
        grid->addWidget(name, static_cast<int>(row) + 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
        for (std::size_t column = 0; column < accesses.size(); ++column) {
            // The access bit is shifted to its class: Group Write is 2 << 3 = 16, octal 020, and
            // Owner Read is 4 << 6 = 256, octal 0400.
            const auto bit = static_cast<std::uint16_t>(accesses[column].number << classes[row].number);
            // Looks up the mask member that belongs to this bit. The result is used without
            // comparing it to the end, so Mask::fields must list all nine bits.
            const auto field = std::ranges::find(AttributeChange::Mask::fields, bit, [](const auto &entry) {
                                   return entry.first;
                               })->second;
            auto *choice = new QComboBox(this);
            choice->setFixedWidth(choiceWidth);
            choice->setAccessibleName(tr(classes[row].label) + ' ' + tr(accesses[column].label));
            // Each case's numeric value picks its word, so choiceWords must follow the order of
            // BitChange. The untranslated name is kept as item data, which lets the handler read
            // the choice whatever the language.
            for (const BitChange bitChange : allCases<BitChange>())
                choice->addItem(tr(choiceWords[static_cast<std::size_t>(bitChange)]),
                                QString::fromUtf8(toString(bitChange)));
            // The member pointer is captured by value, so one handler body serves all nine menus,
            // each writing its own field. Data that does not parse leaves the bit unchanged.
            connect(choice, &QComboBox::currentIndexChanged, this, [this, choice, field] {
                change_.mask.*field = parseEnum<BitChange>(choice->currentData().toString().toStdString())
                                          .value_or(BitChange::unchanged);
                refresh();
            });
            grid->addWidget(choice, static_cast<int>(row) + 1, static_cast<int>(column) + 1, Qt::AlignCenter);
            // Row-major index with three columns: Group Write is 1 * 3 + 1 = 4, and Others Execute
            // is 2 * 3 + 2 = 8.
            choices_[row * accesses.size() + column] = choice;
        }
    }
    // Columns 0 to 3 hold the names and menus; the empty column 4 takes up the spare width so that
    // they stay together on the left.
    grid->setColumnStretch(4, 1);
    addRow(grid);
}

void AttributeSheet::addDateRows()
{
    dateBox_ = new QCheckBox(tr("Set the modification time"), this);
    // dateRow_ is still null when this is connected. That holds because the handler first runs on
    // a toggle, after the row has been made below.
    connect(dateBox_, &QCheckBox::toggled, this, [this](bool on) {
        setsDate_ = on;
        dateRow_->setVisible(on);
        refresh();
        // The sheet is resized after the row has been shown or hidden, so its height follows the
        // rows now visible.
        adjustSize();
    });
    addRow(dateBox_);

    dateRow_ = new QWidget(this);
    auto *row = new QHBoxLayout(dateRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *label = new QLabel(tr("To"), dateRow_);
    dateEdit_ = new QDateTimeEdit(thisMinute(), dateRow_);
    dateEdit_->setCalendarPopup(false);
    // The locale gives the order of the date parts, while the time is fixed to 24-hour hours and
    // minutes, matching the whole minute the picker starts with.
    dateEdit_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat) + QStringLiteral(" HH:mm"));
    label->setBuddy(dateEdit_);
    row->addWidget(label);
    row->addWidget(dateEdit_);
    row->addStretch(1);
    dateRow_->hide();
    addRow(dateRow_);
}

void AttributeSheet::addReachRows()
{
    recursiveBox_ = new QCheckBox(tr("Also everything inside the selected folders"), this);
    connect(recursiveBox_, &QCheckBox::toggled, this, [this](bool on) {
        change_.isRecursive = on;
        refresh();
    });
    addRow(recursiveBox_);

    kindsRow_ = new QWidget(this);
    auto *row = new QHBoxLayout(kindsRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    filesBox_ = new QCheckBox(tr("Files"), kindsRow_);
    foldersBox_ = new QCheckBox(tr("Folders"), kindsRow_);
    // Both boxes take their state from the change's own defaults before their handlers are
    // connected. Otherwise setChecked could call refresh while the count row's widgets are still
    // null.
    filesBox_->setChecked(change_.appliesToFiles);
    foldersBox_->setChecked(change_.appliesToDirectories);
    // The two choices keep their effect while the row is greyed out.
    connect(filesBox_, &QCheckBox::toggled, this, [this](bool on) {
        change_.appliesToFiles = on;
        refresh();
    });
    connect(foldersBox_, &QCheckBox::toggled, this, [this](bool on) {
        change_.appliesToDirectories = on;
        refresh();
    });
    row->addWidget(filesBox_);
    row->addWidget(foldersBox_);
    row->addStretch(1);
    addRow(kindsRow_);
}

void AttributeSheet::addCountRow()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    countingIndicator_ = new BusyIndicator(this);
    countingIndicator_->setFixedSize(16, 16);
    countingIndicator_->setAccessibleName(tr("Counting"));
    countingIndicator_->hide();
    countLabel_ = PromptParts::label({}, TextStyle::caption, Tone::secondary, PromptParts::Wrap::no);
    countLabel_->setParent(this);
    countButton_ = PromptParts::linkButton(tr("Count"));
    countButton_->setParent(this);
    connect(countButton_, &QPushButton::clicked, this, &AttributeSheet::count);
    row->addWidget(countingIndicator_, 0, Qt::AlignVCenter);
    row->addWidget(countLabel_, 0, Qt::AlignVCenter);
    row->addWidget(countButton_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    addRow(row);
}

QComboBox *AttributeSheet::bitChoice(const QString &accessibleName) const
{
    // Compares with the translated name given in addMaskGrid, so the caller must pass the words in
    // the current language. Gives null when no menu matches.
    for (QComboBox *choice : choices_)
        if (choice->accessibleName() == accessibleName)
            return choice;
    return nullptr;
}

AttributeChange AttributeSheet::changeToApply() const
{
    // Works on a copy, so the date never enters change_ and switching the box off is enough to
    // drop it. The time is read from the picker at each call.
    AttributeChange applied = change_;
    if (setsDate_)
        applied.modificationDate = dateOf(dateEdit_->dateTime());
    return applied;
}

void AttributeSheet::refresh()
{
    // Disabling the row disables both boxes in it but leaves their ticks and the flags in change_
    // as they are.
    kindsRow_->setEnabled(change_.isRecursive);
    countingIndicator_->setVisible(isCounting_);
    countButton_->setEnabled(!isCounting_);
    // Tests whether a total exists, not its value, so a finished count of 0 is shown as a result.
    // Until then the label gives the number of selected items.
    countLabel_->setText(
        affected_ ? CountWords::counted("AttributeSheet", *affected_, "%1 item would be changed.",
                                        "%1 items would be changed.")
                  : CountWords::counted("AttributeSheet", static_cast<std::int64_t>(targets_.size()),
                                        "%1 selected item; count what is underneath before applying.",
                                        "%1 selected items; count what is underneath before applying."));
    // Uses the change with the date included, so a new time alone can be enough to enable Apply.
    confirmButton()->setEnabled(changeToApply().changesAnything());
}

// Copies the change and the targets, and asks for the service here on the GUI thread, so the
// background work reads no member of the sheet. Later edits to the choices do not affect a running
// count. Without a service source, a null service is passed on.
void AttributeSheet::count()
{
    if (isCounting_)
        return;
    // Set before refresh, which then shows the indicator and disables the button while the count
    // runs.
    isCounting_ = true;
    refresh();
    // A count that ends after the sheet is gone has nowhere to go; a later one never follows the choices.
    countTask_ = runInBackground(
        this,
        [change = change_, targets = targets_, service = service_ ? service_() : nullptr](
            std::stop_token stop) { return change.countReached(targets, service, std::move(stop)); },
        [this](Outcome<std::int64_t> outcome) {
            // Cleared whatever the outcome, so Count can be used again after a failure; affected_
            // then keeps the total of the last successful count, if there was one.
            isCounting_ = false;
            if (outcome.succeeded())
                affected_ = outcome.value();
            refresh();
        });
}

void AttributeSheet::confirm()
{
    // The change is tested again here, not only through the button's state, and handedOver_ makes
    // a second click do nothing.
    if (handedOver_ || !changeToApply().changesAnything())
        return;
    handedOver_ = true;
    // The closure owns copies of the callback and of the change, built before the sheet closes, so
    // it needs nothing from the sheet when it runs.
    closeAndHandOver([apply = apply_, change = changeToApply()] { apply(change); });
}

} // namespace corvane
