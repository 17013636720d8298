#include "Corvane/StylingSettings.h"

#include "Corvane/StylingColor.h"
#include "Corvane/StylingModel.h"
#include "Corvane/SymbolIcons.h"

#include <QComboBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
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

// The rule's identifier on each list item.
constexpr int idRole = Qt::UserRole;

QLabel *note(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    QFont caption = label->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label->setFont(caption);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QString qtext(const std::string &text)
{
    return QString::fromStdString(text);
}

std::optional<Uuid> ruleId(const QVariant &value)
{
    return Uuid::parse(value.toString().toStdString());
}

// The row's widgets, found by their object names.
template <class Widget> Widget *part(QWidget *row, const char *name)
{
    return row->findChild<Widget *>(QString::fromLatin1(name));
}

// Sets the text unless the field holds it already (the field being typed in keeps its cursor); a field
// not being edited shows the start of a long text.
void setTextIfChanged(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    field->setText(text);
    if (!field->hasFocus())
        field->setCursorPosition(0);
}

} // namespace

// StylingRuleList

StylingRuleList::StylingRuleList(StylingModel &styling, QWidget *parent)
    : QListWidget(parent), styling_(styling)
{
    // Not InternalMove: that mode moves the items itself and takes drops from this very list only, while
    // here the model moves the rules, and a drop is recognised by what it carries.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSpacing(2);
}

QStringList StylingRuleList::mimeTypes() const
{
    return {QString::fromLatin1(mimeType)};
}

QMimeData *StylingRuleList::mimeData(const QList<QListWidgetItem *> &items) const
{
    QStringList ids;
    for (const QListWidgetItem *item : items)
        ids.append(item->data(idRole).toString());
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), ids.join(QLatin1Char('\n')).toUtf8());
    return data;
}

void StylingRuleList::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(mimeType))) {
        event->ignore();
        return;
    }
    std::vector<int> offsets;
    const QByteArray payload = event->mimeData()->data(QString::fromLatin1(mimeType));
    const auto &rules = styling_.rules().rules;
    for (const QByteArray &line : payload.split('\n')) {
        const std::optional<Uuid> id = Uuid::parse(line.toStdString());
        const auto found =
            std::find_if(rules.begin(), rules.end(), [&](const StylingRule &r) { return r.id == id; });
        if (id && found != rules.end())
            offsets.push_back(static_cast<int>(found - rules.begin()));
    }
    const QPoint point = event->position().toPoint();
    const QModelIndex under = indexAt(point);
    int destination = count();
    if (under.isValid())
        destination = point.y() > visualRect(under).center().y() ? under.row() + 1 : under.row();
    // The list does not move its items itself: the model moves the rules and the rows follow it. The drop
    // is reported as ignored so that the drag's source removes nothing, and the move waits until the drag
    // has ended.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (offsets.empty())
        return;
    QMetaObject::invokeMethod(
        this, [this, offsets, destination] { styling_.move(offsets, destination); }, Qt::QueuedConnection);
}

// StylingSettings

StylingSettings::StylingSettings(StylingModel &styling, QWidget *parent)
    : QWidget(parent), styling_(styling), list_(new StylingRuleList(styling, this)),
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
    for (QPushButton *button : {add_, suggested_, removeAll_})
        button->setAutoDefault(false);
    buttons->addWidget(add_);
    buttons->addWidget(suggested_);
    buttons->addStretch(1);
    buttons->addWidget(removeAll_);
    stack->addLayout(buttons);
    stack->addWidget(note(lastNote));

    connect(add_, &QPushButton::clicked, this, [this] {
        styling_.add(StylingRule{Uuid::random(), "*.txt", "blue", "doc.text", "text"});
    });
    connect(suggested_, &QPushButton::clicked, this, [this] {
        styling_.setRules(StylingRules::suggested());
        styling_.save();
    });
    connect(removeAll_, &QPushButton::clicked, this, [this] {
        styling_.setRules({});
        styling_.save();
    });
    connect(&styling_, &StylingModel::rulesChanged, this, &StylingSettings::showRules);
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
        for (int i = 0; i < list_->count() && i < static_cast<int>(rules.size()); ++i)
            updateRow(list_->itemWidget(list_->item(i)), rules[i]);
    }
}

// Rows are kept while the same rules stand in the same order, so that the field being typed in keeps its
// focus and cursor; any other change builds the rows again.
void StylingSettings::showRules()
{
    const auto &rules = styling_.rules().rules;
    bool sameRows = list_->count() == static_cast<int>(rules.size());
    for (int i = 0; sameRows && i < list_->count(); ++i)
        sameRows = ruleId(list_->item(i)->data(idRole)) == rules[i].id;
    if (sameRows) {
        for (int i = 0; i < list_->count(); ++i)
            updateRow(list_->itemWidget(list_->item(i)), rules[i]);
    } else {
        list_->clear();
        for (const StylingRule &rule : rules) {
            auto *item = new QListWidgetItem(list_);
            item->setData(idRole, qtext(rule.id.toString()));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
            QWidget *row = makeRow(rule);
            item->setSizeHint(row->sizeHint());
            list_->setItemWidget(item, row);
        }
    }
    removeAll_->setEnabled(!rules.empty());
}

QWidget *StylingSettings::makeRow(const StylingRule &rule)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(8);

    auto *preview = new QLabel;
    preview->setObjectName(QStringLiteral("preview"));
    preview->setFixedWidth(20);
    preview->setAlignment(Qt::AlignCenter);
    line->addWidget(preview);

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
    connect(mask, &QLineEdit::textEdited, this,
            [edit](const QString &text) { edit([&](StylingRule &r) { r.mask = text.toStdString(); }); });
    connect(label, &QLineEdit::textEdited, this,
            [edit](const QString &text) { edit([&](StylingRule &r) { r.label = text.toStdString(); }); });
    connect(symbol, &QLineEdit::textEdited, this, [edit](const QString &text) {
        edit([&](StylingRule &r) { r.symbolName = text.toStdString(); });
    });
    connect(color, &QComboBox::activated, this, [edit, color](int index) {
        const QString name = color->itemText(index);
        edit([&](StylingRule &r) { r.colorName = name.toStdString(); });
    });
    connect(remove, &QToolButton::clicked, this, [this, id] { styling_.remove(id); });
    return row;
}

void StylingSettings::updateRow(QWidget *row, const StylingRule &rule)
{
    const QString colorName = qtext(rule.colorName);
    auto *preview = part<QLabel>(row, "preview");
    preview->setPixmap(SymbolIcons::tinted(qtext(rule.symbolName), QSize(16, 16), devicePixelRatioF(),
                                           stylingColor(colorName, palette())));
    setTextIfChanged(part<QLineEdit>(row, "mask"), qtext(rule.mask));
    setTextIfChanged(part<QLineEdit>(row, "label"), qtext(rule.label));
    setTextIfChanged(part<QLineEdit>(row, "symbol"), qtext(rule.symbolName));

    // A stored colour name that is none of the nine is offered as one more entry, so the picker shows it
    // as it is stored until the user picks one of the nine.
    auto *color = part<QComboBox>(row, "color");
    while (color->count() > static_cast<int>(StylingRule::colorNames.size()))
        color->removeItem(color->count() - 1);
    int index = color->findText(colorName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        color->addItem(colorName);
        index = color->count() - 1;
    }
    color->setCurrentIndex(index);

    auto *remove = part<QToolButton>(row, "remove");
    remove->setIcon(SymbolIcons::tintedIcon(QStringLiteral("minus.circle"),
                                            palette().color(QPalette::ButtonText), devicePixelRatioF()));
    const QString removeLabel = QStringLiteral("Remove the rule for ") + qtext(rule.mask);
    remove->setAccessibleName(removeLabel);
    remove->setToolTip(removeLabel);
}

} // namespace corvane
