/*
 * Turns the fields of a form into rename options, the options into a plan, and the plan into
 * preview rows, a summary and the state of the confirm button. A user's edit goes through
 * readFields() to replan(); options set from code go through setOptions(), which fills the fields
 * first and then replans. replan() is the one place that rebuilds the changes and problems, so
 * these two lists and the preview stay in step. It also copies the options into a locked block for
 * the assistant's callback, which does not read the sheet's own options. confirm() hands over the
 * changes of the last plan.
 */
#include "Corvane/Sheets/RenameSheet.h"

#include "Corvane/Assistant/AssistantRequestField.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Sheets/RenamePreviewDelegate.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Assistant/RenameDraft.h"
#include "TransferCore/Assistant/TextAssistant.h"
#include "TransferCore/Assistant/TextAssistantError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>

namespace corvane {
namespace {

// fromStdString() reads the bytes as UTF-8, and readFields() goes back with toStdString(), which
// writes UTF-8.
QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

RenamePreviewModel::RenamePreviewModel(QObject *parent) : QAbstractListModel(parent) {}

// Swaps the whole plan inside a model reset, so attached views drop the indexes and row count of
// the old plan before they ask for data again.
void RenamePreviewModel::setPlan(std::vector<RenamePlan::Entry> plan)
{
    beginResetModel();
    plan_ = std::move(plan);
    endResetModel();
}

int RenamePreviewModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(plan_.size());
}

// The accent case leaves the switch and takes the last return, so the function has a text for it
// without a default label.
QString RenamePreviewModel::problemText(const RenamePlan::Problem &problem)
{
    using Kind = RenamePlan::Problem::Kind;
    switch (problem.kind) {
    case Kind::collidesInBatch:
        return tr("the same name as ") + text(problem.text);
    case Kind::unusableName:
        return tr("not a usable name (") + text(problem.text) + ')';
    case Kind::collidesWithExisting:
        return tr("a file here already has this name");
    case Kind::normalisationOnly:
        break;
    }
    return tr("differs only in how the accents are stored");
}

// The problem is tested first, so an entry that has one is read out as a failure whether or not
// its name would change. Otherwise "a.txt" planned as "b.txt" gives "a.txt becomes b.txt".
QString RenamePreviewModel::accessibleLabel(const RenamePlan::Entry &entry)
{
    if (entry.problem)
        return text(entry.oldName) + tr(" cannot be renamed: ") + problemText(*entry.problem);
    if (!entry.changesName())
        return text(entry.oldName) + tr(", unchanged");
    return text(entry.oldName) + tr(" becomes ") + text(entry.newName);
}

QVariant RenamePreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const RenamePlan::Entry &entry = plan_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        QString row = text(entry.oldName) + QStringLiteral("  →  ") + text(entry.newName);
        // The display text holds the problem as well, so a reader of this role alone still gets
        // the whole row.
        if (entry.problem)
            row += QStringLiteral("   ⚠ ") + problemText(*entry.problem);
        return row;
    }
    case Qt::AccessibleTextRole:
        return accessibleLabel(entry);
    case OldNameRole:
        return text(entry.oldName);
    case NewNameRole:
        return text(entry.newName);
    case ProblemRole:
        return entry.problem ? problemText(*entry.problem) : QString();
    default:
        return {};
    }
}

RenamePlan::Options RenameSheet::startingOptions()
{
    // "[N]" alone is the name without its extension: starting from it, every file with an extension would
    // change at once. "[N].[E]" leaves every name as it is, with or without an extension.
    RenamePlan::Options options;
    options.pattern = {"[N].[E]", 1, 1, 1};
    return options;
}

// The base class is initialised before the members, so the title counts the sources while the
// parameter still holds them; sources_ takes them over only afterwards.
RenameSheet::RenameSheet(std::vector<RenamePlan::Source> sources, std::vector<std::string> existingNames,
                         Apply apply, LazyAssistant assistant, QWidget *parent)
    : SheetFrame(CountWords::counted("RenameSheet", static_cast<std::int64_t>(sources.size()),
                                     "Rename %1 item", "Rename %1 items"),
                 tr("Rename"), parent),
      sources_(std::move(sources)), existingNames_(std::move(existingNames)), apply_(std::move(apply)),
      options_(startingOptions())
{
    setFixedSize(680, 580);

    addAssistantField(std::move(assistant));
    addOptionFields();
    auto *tokens =
        new QLabel(tr("[N] the name, [N2-5] part of it, [E] the extension, [C] the counter, [Y] [M] "
                      "[D] the file's own date."),
                   this);
    tokens->setWordWrap(true);
    styleAsSecondary(tokens, 0.85);
    addRow(tokens);
    addRow(divider(this));

    addPreview();

    connect(confirmButton(), &QPushButton::clicked, this, [this] { confirm(); });
    // Both calls need the widgets built above: showOptions() writes to the fields, and replan() to
    // the model, the summary label and the confirm button. The starting options change no name, so
    // the sheet opens with the button disabled.
    showOptions();
    replan();
}

// The field that asks the assistant for the options of a description.
void RenameSheet::addAssistantField(LazyAssistant assistant)
{
    requestField_ = new AssistantRequestField(
        tr("Describe the new names"),
        tr("For example: call them holiday with a three-digit number. Read by the model on this computer; "
           "the "
           "table "
           "below shows every name before anything is renamed."),
        [this, shared = shared_](const TextAssistant &assistant, const std::string &request,
                                 std::stop_token stop) -> AssistantRequestField::Apply {
            const RenameDraft draft = assistant.draftRename(request, std::move(stop));
            // The options are read after the draft has come back, so edits made while the model
            // was working are the base that the draft fills in. The lock is held just for the
            // copy, and the captured pointer keeps the block alive independently of the sheet.
            RenamePlan::Options current;
            {
                std::lock_guard guard(shared->lock);
                current = shared->options;
            }
            const RenamePlan::Options filled = draft.makeOptions(current);
            // A draft that changes nothing is reported as an error, so the user is not left with a
            // request that seems to have had no effect.
            if (filled == current)
                throw TextAssistantError::nothingFound();
            // The sheet's options and widgets are touched only in this returned closure, not in
            // the work above, which runs on the background helper.
            return [this, filled] { setOptions(filled); };
        },
        std::move(assistant), this);
    addRow(requestField_);
}

// The pattern, the counter, find and replace, and the case.
void RenameSheet::addOptionFields()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    auto field = [this](const QString &placeholder, const QString &spoken) {
        auto *edit = new QLineEdit(this);
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(spoken);
        // textEdited fires for the user's typing but not for setText(), so filling the line edits
        // from code does not lead back here.
        connect(edit, &QLineEdit::textEdited, this, [this] { readFields(); });
        return edit;
    };
    grid->addWidget(new QLabel(tr("Name"), this), 0, 0);
    patternEdit_ = field(tr("Pattern"), tr("Name pattern"));
    grid->addWidget(patternEdit_, 0, 1, 1, 3);

    grid->addWidget(new QLabel(tr("Counter"), this), 1, 0);
    auto *counters = new QHBoxLayout;
    counters->setSpacing(8);
    auto counter = [&](const QString &label, const QString &spoken) {
        counters->addWidget(new QLabel(label, this));
        QLineEdit *edit = field(QString(), spoken);
        edit->setFixedWidth(60);
        counters->addWidget(edit);
        return edit;
    };
    startEdit_ = counter(tr("from"), tr("Counter starts at"));
    stepEdit_ = counter(tr("step"), tr("Counter step"));
    widthEdit_ = counter(tr("digits"), tr("Counter digits"));
    counters->addStretch(1);
    grid->addLayout(counters, 1, 1, 1, 3);

    grid->addWidget(new QLabel(tr("Replace"), this), 2, 0);
    findEdit_ = field(tr("Find"), tr("Text to find"));
    grid->addWidget(findEdit_, 2, 1);
    replaceEdit_ = field(tr("With"), tr("Replace with"));
    grid->addWidget(replaceEdit_, 2, 2, 1, 2);

    regexBox_ = new QCheckBox(tr("Regular expression"), this);
    caseBox_ = new QCheckBox(tr("Match case"), this);
    casingChoice_ = new QComboBox(this);
    casingChoice_->setAccessibleName(tr("Case"));
    // The order of these items must match the values of RenamePlan::Casing: showOptions() and
    // readFields() cast between the index and the enum.
    casingChoice_->addItems({tr("Leave case"), tr("lower case"), tr("UPPER CASE"), tr("Title Case")});
    grid->addWidget(regexBox_, 3, 1);
    grid->addWidget(caseBox_, 3, 2);
    grid->addWidget(casingChoice_, 3, 3);
    // Unlike textEdited, these three signals also fire when code changes the value, which is why
    // showOptions() raises showing_.
    connect(regexBox_, &QCheckBox::toggled, this, [this] { readFields(); });
    connect(caseBox_, &QCheckBox::toggled, this, [this] { readFields(); });
    connect(casingChoice_, &QComboBox::currentIndexChanged, this, [this] { readFields(); });
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    addRow(grid);
}

// Every name before and after, and the summary beside the buttons.
void RenameSheet::addPreview()
{
    model_ = new RenamePreviewModel(this);
    preview_ = new QListView(this);
    preview_->setModel(model_);
    // A view does not take ownership of its delegate, so the view is made its parent.
    preview_->setItemDelegate(new RenamePreviewDelegate(preview_));
    preview_->setTextElideMode(Qt::ElideMiddle);
    // The view may measure one row and use its size for the others, which holds as long as the
    // delegate's size hint ignores the index.
    preview_->setUniformItemSizes(true);
    preview_->setSelectionMode(QAbstractItemView::NoSelection);
    preview_->setAccessibleName(tr("Preview"));
    column()->setStretchFactor(preview_, 1);
    addRow(preview_);
    // The stretch goes to the preview's position in the column, which exists only once addRow()
    // has inserted it; the list then takes the spare height.
    column()->setStretch(column()->indexOf(preview_), 1);
    addRow(divider(this));

    summaryLabel_ = new QLabel(this);
    summaryLabel_->setTextFormat(Qt::PlainText);
    QFont caption = summaryLabel_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    summaryLabel_->setFont(caption);
    // Position 0 lies before the stretch of the button row, so the summary stands at the left and
    // the buttons stay at the right.
    buttonRow()->insertWidget(0, summaryLabel_);
}

void RenameSheet::setOptions(const RenamePlan::Options &options)
{
    options_ = options;
    showOptions();
    replan();
}

void RenameSheet::showOptions()
{
    // Without the flag, a box that changes would make readFields() take in a half-filled form. If
    // both boxes go from off to on, ticking the first would read the second as still off and write
    // that into options_, and the new value of the second would be lost.
    showing_ = true;
    const QLocale locale;
    patternEdit_->setText(text(options_.pattern.text));
    // The counters are written in the user's locale because readFields() parses them with the same
    // locale.
    startEdit_->setText(locale.toString(static_cast<qlonglong>(options_.pattern.counterStart)));
    stepEdit_->setText(locale.toString(static_cast<qlonglong>(options_.pattern.counterStep)));
    widthEdit_->setText(locale.toString(static_cast<qlonglong>(options_.pattern.counterWidth)));
    findEdit_->setText(text(options_.replacement.find));
    replaceEdit_->setText(text(options_.replacement.replaceWith));
    regexBox_->setChecked(options_.replacement.isRegularExpression);
    caseBox_->setChecked(options_.replacement.isCaseSensitive);
    casingChoice_->setCurrentIndex(static_cast<int>(options_.casing));
    showing_ = false;
}

// Builds a fresh set of options from the form, so an option without a field here would fall back
// to its default at the first edit. A new option therefore needs a line both here and in
// showOptions().
void RenameSheet::readFields()
{
    if (showing_)
        return;
    const QLocale locale;
    // A counter field that does not read as an integer in the user's locale keeps its last value.
    auto number = [&](QLineEdit *edit, std::int64_t fallback) -> std::int64_t {
        bool ok = false;
        const qlonglong value = locale.toLongLong(edit->text().trimmed(), &ok);
        // With a last value of 5, an emptied field or "x" still counts as 5, while "12" gives 12.
        // The text in the field is left as typed.
        return ok ? value : fallback;
    };
    RenamePlan::Options options;
    options.pattern.text = patternEdit_->text().toStdString();
    options.pattern.counterStart = number(startEdit_, options_.pattern.counterStart);
    options.pattern.counterStep = number(stepEdit_, options_.pattern.counterStep);
    options.pattern.counterWidth = number(widthEdit_, options_.pattern.counterWidth);
    options.replacement.find = findEdit_->text().toStdString();
    options.replacement.replaceWith = replaceEdit_->text().toStdString();
    options.replacement.isRegularExpression = regexBox_->isChecked();
    options.replacement.isCaseSensitive = caseBox_->isChecked();
    options.casing = static_cast<RenamePlan::Casing>(casingChoice_->currentIndex());
    // Edits that leave the options equal, such as a counter field being cleared, cost no new plan.
    if (options == options_)
        return;
    options_ = options;
    replan();
}

// Must follow every change of options_, since the assistant's copy, the two lists, the preview,
// the summary and the button are brought up to date here.
void RenameSheet::replan()
{
    {
        std::lock_guard guard(shared_->lock);
        shared_->options = options_;
    }
    std::vector<RenamePlan::Entry> plan = RenamePlan::plan(sources_, options_, existingNames_);
    changes_.clear();
    problems_.clear();
    for (const RenamePlan::Entry &entry : plan) {
        // An entry with a problem is never counted as a change, even if its name differs. Of five
        // entries with one problem, three new names and one unchanged name, problems_ gets one,
        // changes_ three, and the last is in neither.
        if (entry.problem)
            problems_.push_back(entry);
        else if (entry.changesName())
            changes_.push_back(entry);
    }
    // The plan is moved away here, so the loop that copies from it has to come first.
    model_->setPlan(std::move(plan));
    summaryLabel_->setText(summary());
    QPalette palette = summaryLabel_->palette();
    palette.setColor(QPalette::WindowText, problems_.empty()
                                               ? this->palette().color(QPalette::PlaceholderText)
                                               : PromptParts::warningColor);
    summaryLabel_->setPalette(palette);
    // Problems do not block the rename: one usable change is enough, and the entries with problems
    // are simply not handed over.
    confirmButton()->setEnabled(!changes_.empty());
}

// The two counts are worded separately so that each gets its own singular or plural, as in "3
// names will change; 1 cannot and is marked below."
QString RenameSheet::summary() const
{
    const auto changing = static_cast<std::int64_t>(changes_.size());
    if (problems_.empty())
        return CountWords::counted("RenameSheet", changing, "%1 name will change.", "%1 names will change.");
    return CountWords::counted("RenameSheet", changing, "%1 name will change; ", "%1 names will change; ") +
           CountWords::counted("RenameSheet", static_cast<std::int64_t>(problems_.size()),
                               "%1 cannot and is marked below.", "%1 cannot and are marked below.");
}

// The closure holds copies of the callback and the changes, so it does not depend on the sheet
// when it runs. It is mutable so that the list can be moved into the callback.
void RenameSheet::confirm()
{
    if (changes_.empty() || handedOver_)
        return;
    // Set before closing, so a second click or a repeated call returns above and the renames are
    // handed over once.
    handedOver_ = true;
    // The renames start after the sheet is gone, from the event loop.
    closeAndHandOver([apply = apply_, handed = changes_]() mutable { apply(std::move(handed)); });
}

} // namespace corvane
