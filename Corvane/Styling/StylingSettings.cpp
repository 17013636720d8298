/*
 * Builds the rule editor and keeps its rows in step with the model. A user's edit goes from the
 * row's field to StylingModel::update, whose rulesChanged signal comes back through showRules to
 * updateRow, which fills the widgets from the stored rule. The circle ends there because the rows
 * listen only to signals that user actions emit. Rows find their rule by identifier, so an edit
 * does not depend on the row's position.
 */
#include "Corvane/Styling/StylingSettings.h"

#include "Corvane/Styling/StylingColor.h"
#include "Corvane/Styling/StylingModel.h"
#include "Corvane/Widgets/RowDragList.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

const QString firstNote = QStringLiteral(
    "A rule marks matching files with a symbol and a colour. The symbol is what carries the meaning; the "
    "colour repeats it, so nothing here depends on being able to tell colours apart.");
const QString lastNote = QStringLiteral(
    "The first rule that matches is the one that applies, so drag them into the order you want.");

QLabel *note(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    QFont caption = label->font();
    // Scales from the label's own font, so the note follows the application's text size: 10 points
    // become 8.5.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QString qtext(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

// StylingSettings

StylingSettings::StylingSettings(StylingModel &styling, QWidget *parent)
    : QWidget(parent), styling_(styling), list_(new RowDragList(
                                              QStringLiteral("application/x-corvane-styling-rules"),
                                              [&styling] {
                                                  // The identifiers are collected in rule order at the
                                                  // time of the call, so a position in this vector is
                                                  // also a position in the model's list, which is what
                                                  // move expects. The lambdas hold a reference to the
                                                  // model, so it has to outlive the list.
                                                  std::vector<Uuid> ids;
                                                  for (const StylingRule &rule : styling.rules().rules)
                                                      ids.push_back(rule.id);
                                                  return ids;
                                              },
                                              [&styling](std::vector<int> offsets, int destination) {
                                                  styling.move(std::move(offsets), destination);
                                              },
                                              this)),
      add_(new QPushButton(QStringLiteral("Add a Rule"))),
      suggested_(new QPushButton(QStringLiteral("Use the Suggested Set"))),
      removeAll_(new QPushButton(QStringLiteral("Remove All")))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);
    stack->addWidget(note(firstNote));
    stack->addWidget(list_, 1);
    auto *buttons = new QHBoxLayout;
    // In a dialog, an auto-default button is clicked when Return is pressed in a line edit, so
    // finishing a mask that way could add or remove rules.
    for (QPushButton *button : {add_, suggested_, removeAll_})
        button->setAutoDefault(false);
    buttons->addWidget(add_);
    buttons->addWidget(suggested_);
    buttons->addStretch(1);
    buttons->addWidget(removeAll_);
    stack->addLayout(buttons);
    stack->addWidget(note(lastNote));

    connect(add_, &QPushButton::clicked, this, [this] {
        // The fresh identifier matters because editing, removing and updating look a rule up by
        // it; a shared one would make remove take out both rules.
        styling_.add(StylingRule{Uuid::random(), "*.txt", "blue", "doc.text", "text"});
    });
    connect(suggested_, &QPushButton::clicked, this, [this] {
        // setRules alone does not store anything, so save has to follow, here and in Remove All.
        styling_.setRules(StylingRules::suggested());
        styling_.save();
    });
    connect(removeAll_, &QPushButton::clicked, this, [this] {
        styling_.setRules({});
        styling_.save();
    });
    connect(&styling_, &StylingModel::rulesChanged, this, &StylingSettings::showRules);
    // The model loaded its rules before this connection existed, so no signal announces them and
    // the first rows are made by hand.
    showRules();
}

QListWidget *StylingSettings::ruleList() const
{
    return list_;
}

void StylingSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The previews' colours depend on whether the palette is light or dark.
        const auto &rules = styling_.rules().rules;
        // Stops at the shorter of the two, so neither an item nor a rule is read past its end if
        // the counts differ.
        for (int i = 0; i < list_->count() && i < static_cast<int>(rules.size()); ++i)
            updateRow(list_->itemWidget(list_->item(i)), rules[i]);
    }
}

void StylingSettings::showRules()
{
    const auto &rules = styling_.rules().rules;
    std::vector<Uuid> ids;
    for (const StylingRule &rule : rules)
        ids.push_back(rule.id);
    // Both callbacks refer to locals of this method and to the model's own list, so they are valid
    // only during this call and must not be kept.
    list_->showRows(
        ids, [&](std::size_t index) { return makeRow(rules[index]); },
        [&](QWidget *row, std::size_t index) { updateRow(row, rules[index]); });
    removeAll_->setEnabled(!rules.empty());
}

QWidget *StylingSettings::makeRow(const StylingRule &rule)
{
    QHBoxLayout *line = nullptr;
    // The call also sets `line` to the row's layout, to which the remaining widgets are added
    // below. The name "preview" is the one updateRow looks up.
    QWidget *row = RowDragList::makeRow(line, "preview");

    // The object names given here are the keys by which updateRow finds the widgets again, so the
    // two must change together. A width of 0 leaves the field free to stretch, as the mask does.
    const auto field = [&](const char *name, const QString &placeholder, int width) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(placeholder);
        if (width > 0)
            edit->setFixedWidth(width);
        return edit;
    };
    QLineEdit *mask = field("mask", QStringLiteral("Mask"), 0);
    QLineEdit *label = field("label", QStringLiteral("Says"), 110);
    auto *color = new QComboBox;
    color->setObjectName(QStringLiteral("color"));
    color->setFixedWidth(100);
    // These entries must come first and stay complete: updateRow treats whatever lies beyond
    // colorNames.size() as a leftover. The length is passed because a string_view need not end in
    // a null character.
    for (std::string_view name : StylingRule::colorNames)
        color->addItem(QString::fromLatin1(name.data(), qsizetype(name.size())));
    QLineEdit *symbol = field("symbol", QStringLiteral("Symbol"), 150);
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("remove"));
    remove->setAutoRaise(true);

    line->addWidget(mask, 1);
    line->addWidget(label);
    line->addWidget(color);
    line->addWidget(symbol);
    line->addWidget(remove);
    updateRow(row, rule);

    // Each edit replaces one field of the rule as the model holds it now, then writes it through.
    const Uuid id = rule.id;
    const auto edit = [this, id](auto change) {
        const auto &rules = styling_.rules().rules;
        const auto found =
            std::find_if(rules.begin(), rules.end(), [&](const StylingRule &r) { return r.id == id; });
        if (found == rules.end())
            return;
        StylingRule changed = *found;
        change(changed);
        styling_.update(changed);
    };
    // textEdited is emitted for typing but not for setText, unlike textChanged, so filling the
    // fields from the model does not write back to it.
    connect(mask, &QLineEdit::textEdited, this,
            [edit](const QString &text) { edit([&](StylingRule &r) { r.mask = text.toStdString(); }); });
    connect(label, &QLineEdit::textEdited, this,
            [edit](const QString &text) { edit([&](StylingRule &r) { r.label = text.toStdString(); }); });
    connect(symbol, &QLineEdit::textEdited, this, [edit](const QString &text) {
        edit([&](StylingRule &r) { r.symbolName = text.toStdString(); });
    });
    // activated likewise reports only the user's choice; currentIndexChanged would also fire when
    // updateRow selects an entry.
    connect(color, &QComboBox::activated, this, [edit, color](int index) {
        const QString name = color->itemText(index);
        edit([&](StylingRule &r) { r.colorName = name.toStdString(); });
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { styling_.remove(id); });
    return row;
}

// Fills a new row and refreshes an existing one alike, so it must leave no trace of the rule shown
// before.
void StylingSettings::updateRow(QWidget *row, const StylingRule &rule)
{
    const QString colorName = qtext(rule.colorName);
    auto *preview = RowDragList::part<QLabel>(row, "preview");
    // The pixmap is painted with the palette's colour of this moment, which is why changeEvent has
    // to draw it again.
    preview->setPixmap(SymbolIcons::tinted(qtext(rule.symbolName), QSize(16, 16), devicePixelRatioF(),
                                           stylingColor(colorName, palette())));
    RowDragList::setFieldText(RowDragList::part<QLineEdit>(row, "mask"), qtext(rule.mask));
    RowDragList::setFieldText(RowDragList::part<QLineEdit>(row, "label"), qtext(rule.label));
    RowDragList::setFieldText(RowDragList::part<QLineEdit>(row, "symbol"), qtext(rule.symbolName));

    // A stored colour name that is none of the nine is offered as one more entry, so the picker shows it
    // as it is stored until the user picks one of the nine.
    auto *color = RowDragList::part<QComboBox>(row, "color");
    // Drops the entry added for an earlier unknown name. With nine names, a stored "magenta"
    // becomes a tenth entry at index 9; once the rule says "red", the loop cuts the count back to
    // nine and findText finds the regular entry.
    while (color->count() > static_cast<int>(StylingRule::colorNames.size()))
        color->removeItem(color->count() - 1);
    // Case counts, as it does in stylingColor: a stored "Blue" gets its own entry and is drawn in
    // the text colour.
    int index = color->findText(colorName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        color->addItem(colorName);
        index = color->count() - 1;
    }
    color->setCurrentIndex(index);

    auto *remove = RowDragList::part<QToolButton>(row, "remove");
    remove->setIcon(SymbolIcons::tintedIcon(QStringLiteral("minus.circle"),
                                            palette().color(QPalette::ButtonText), devicePixelRatioF()));
    // The button shows only an icon, so the mask in its name lets a screen reader tell one row's
    // button from another's.
    const QString removeLabel = QStringLiteral("Remove the rule for ") + qtext(rule.mask);
    remove->setAccessibleName(removeLabel);
    remove->setToolTip(removeLabel);
}

} // namespace corvane
