/*
 * Lets the user choose how two folders are synchronised, shows the resulting plan and starts the
 * run. The sheet keeps hardly any state of its own: a control writes into the shared model, the
 * model reports the changed field, and the widgets are then written again from the model. Settings
 * and everything that depends on progress or results are refreshed separately, so both have to run
 * once after the widgets exist. A confirmed run goes through the model's re-check first, and only
 * what is left reaches the opener's callbacks. Closing the sheet stops a scan it started and drops
 * a pending hand-over.
 */
#include "Corvane/Sync/SyncSheet.h"

#include "Corvane/Shared/CountWords.h"
#include "Corvane/Sheets/ToolSheetParts.h"
#include "Corvane/Sync/SyncPlanArea.h"
#include "Corvane/Sync/SyncRows.h"
#include "Corvane/Sync/SyncTexts.h"
#include "Corvane/Threads/FutureSteps.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Assistant/MaskDraft.h"
#include "TransferCore/Assistant/TextAssistantError.h"
#include "TransferCore/PathText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace corvane {

namespace {

using Mode = SyncModel::Mode;
using Direction = SyncModel::Direction;
using Field = SyncModel::Field;

// The sheet's margin on every edge.
constexpr int margin = 20;

// A line of the two folders: its word in the secondary colour, then the path losing its head when too long.
QWidget *folderLine(const QString &word, ElidedLabel *&path)
{
    // The widgets get no parent here; the layouts take them over, and `path` only points at a
    // label that the line owns.
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel *label = PromptParts::label(word, PromptParts::TextStyle::callout, PromptParts::Tone::secondary,
                                       PromptParts::Wrap::no);
    // A shared minimum width lets the paths of two stacked lines begin at the same place, as long
    // as neither word is wider than this.
    label->setMinimumWidth(44);
    row->addWidget(label);
    path = new ElidedLabel(Qt::ElideLeft);
    path->setFont(PromptParts::font(PromptParts::TextStyle::callout));
    // With the width hint ignored, a long path cannot widen the row: the label takes what the word
    // leaves and elides the rest.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(path, 1);
    return line;
}

// Stacks two such lines and passes both path labels out, so that the caller can fill them in
// later.
QWidget *folderLines(const QString &first, ElidedLabel *&firstPath, const QString &second,
                     ElidedLabel *&secondPath)
{
    auto *lines = new QWidget;
    auto *column = new QVBoxLayout(lines);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(folderLine(first, firstPath));
    column->addWidget(folderLine(second, secondPath));
    return lines;
}

// "Include" and "Exclude" side by side.
QWidget *maskFields(QLineEdit *&include, QLineEdit *&exclude)
{
    auto *fields = new QWidget;
    auto *row = new QHBoxLayout(fields);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The edit is handed out through the reference, and both edits have the same stretch, so the
    // two share the width left by their words.
    const auto add = [row](const QString &word, const QString &placeholder, QLineEdit *&edit) {
        row->addWidget(PromptParts::label(word, PromptParts::TextStyle::body, PromptParts::Tone::primary,
                                          PromptParts::Wrap::no));
        edit = new QLineEdit;
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(word);
        edit->setClearButtonEnabled(true);
        row->addWidget(edit, 1);
    };
    add(SyncSheet::tr("Include"), SyncSheet::tr("Everything"), include);
    row->addSpacing(10);
    add(SyncSheet::tr("Exclude"), SyncSheet::tr("Nothing"), exclude);
    return fields;
}

// An empty column for one mode's options. The layout comes back through `column`, and the widget
// as a whole is what gets shown, hidden or disabled.
QWidget *optionsColumn(QVBoxLayout *&column)
{
    auto *options = new QWidget;
    column = new QVBoxLayout(options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    return options;
}

// Writes `text` into `edit` unless it already holds it, so that typing keeps its cursor.
void showText(QLineEdit *edit, const std::string &text)
{
    // Each keystroke travels to the model and comes back here through updateSettings. The text is
    // equal by then, so setText, which would put the cursor at the end, is left out.
    const QString shown = QString::fromStdString(text);
    if (edit->text() != shown)
        edit->setText(shown);
}

// Only the text colour is changed, in a copy of the label's own palette, so its other colours stay
// as they were.
void tint(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Writes every edit of `include` and `exclude` into the options `get` gives, through `set` (which plans
// again).
template <typename Options, typename Get, typename Set>
void bindMasks(QObject *context, QLineEdit *include, QLineEdit *exclude, Get get, Set set)
{
    // textEdited fires for the user's typing but not for setText, so showText can write the
    // model's masks into the edits without setting the options again.
    const auto bind = [&](QLineEdit *edit, std::string Options::*mask) {
        QObject::connect(edit, &QLineEdit::textEdited, context, [get, set, mask](const QString &text) {
            // The options are fetched anew for each edit and one mask is replaced, so the other
            // settings keep the values they have at that moment.
            Options options = get();
            options.*mask = text.toStdString();
            set(std::move(options));
        });
    };
    bind(include, &Options::include);
    bind(exclude, &Options::exclude);
}

// Sets the include mask, then the exclude mask, of the options `get` gives: two writes through `set`, each
// planning again. An empty mask replaces what the field held.
template <typename Options, typename Get, typename Set>
void applyDraft(const std::string &include, const std::string &exclude, Get get, Set set)
{
    Options options = get();
    options.include = include;
    set(options);
    // Read again rather than reused, so the second write builds on whatever the model holds after
    // the first.
    options = get();
    options.exclude = exclude;
    set(options);
}

// A warning row whose text keeps to the top of its row, beside the symbol, however tall the row is laid out.
QWidget *topWarningRow(const QString &text)
{
    QWidget *row = warningRow(text);
    for (QLabel *label : row->findChildren<QLabel *>()) {
        // Two alignments are needed: this one places the text inside the label, the next one
        // places the label inside the row. With only one of them the text could still sit in the
        // middle of a tall row.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->layout()->setAlignment(label, Qt::AlignTop);
    }
    return row;
}

// A draft's masks, or nothingFound when it holds none.
MaskDraft usableDraft(const TextAssistant &assistant, const std::string &request, std::stop_token stop)
{
    // An empty draft becomes an error instead of a result, so it never gets as far as applyDraft,
    // where it would clear both masks.
    MaskDraft draft = assistant.draftMasks(request, std::move(stop));
    if (draft.isEmpty())
        throw TextAssistantError::nothingFound();
    return draft;
}

} // namespace

// Builds the rows from top to bottom, then connects the model and fills everything in. Both modes'
// options are built at once and only one is shown, so switching modes creates no widgets.
SyncSheet::SyncSheet(std::shared_ptr<SyncModel> model, OnRun onRun, OnRunBothWays onRunBothWays,
                     LazyAssistant assistant, QWidget *parent)
    : SheetFrame(tr("Synchronise folders"), tr("Synchronise"), parent), model_(std::move(model)),
      onRun_(std::move(onRun)), onRunBothWays_(std::move(onRunBothWays))
{
    setFixedSize(fixedSize);

    addModeRow();
    oneWayOptions_ = makeOneWayOptions(assistant);
    addRow(oneWayOptions_);
    bothWaysOptions_ = makeBothWaysOptions(assistant);
    addRow(bothWaysOptions_);

    // What the last scan could not read, as the model words it.
    message_ = PromptParts::label({}, PromptParts::TextStyle::caption);
    tint(message_, PromptParts::warningColor);
    message_->hide();
    addRow(message_);
    replaceWarning_ = topWarningRow({});
    replaceWarning_->hide();
    addRow(replaceWarning_);

    addRow(PromptParts::divider());
    planArea_ = new SyncPlanArea(*model_);
    addRow(planArea_);
    // The plan gets the height that the fixed-size sheet has to spare.
    column()->setStretchFactor(planArea_, 1);
    addRow(PromptParts::divider());

    leftOutNotice_ = topWarningRow({});
    if (auto *text = leftOutNotice_->findChild<QLabel *>())
        text->setFont(PromptParts::font(PromptParts::TextStyle::callout));
    leftOutNotice_->hide();
    addRow(leftOutNotice_);

    counts_ = PromptParts::label({}, PromptParts::TextStyle::caption, PromptParts::Tone::secondary,
                                 PromptParts::Wrap::no);
    // The counts go in front with all the stretch. What stood first in the button row is now at
    // index 1 and gives up its stretch, as the two would otherwise share the free width.
    buttonRow()->insertWidget(0, counts_, 1);
    buttonRow()->setStretch(1, 0);
    scanButton_ = PromptParts::button(tr("Scan"));
    // Placed by the position of the confirm button, so Scan comes directly before it whatever else
    // the row holds.
    buttonRow()->insertWidget(buttonRow()->indexOf(confirmButton()), scanButton_);
    connect(scanButton_, &QPushButton::clicked, this, [this] { startScan(); });
    connect(confirmButton(), &QPushButton::clicked, this, [this] { synchronise(); });

    // With the sheet as context the connection ends with it, which matters because a pending run
    // can keep the model alive longer than the sheet.
    connect(model_.get(), &SyncModel::changed, this, [this](Field field) { changed(field); });
    // Last in the constructor, since both write into widgets created above, and updateSettings
    // also needs directionWordsWidth_.
    updateSettings();
    update();
}

SyncSheet::~SyncSheet() = default;

// The mode: a segmented pair.
void SyncSheet::addModeRow()
{
    modeRow_ = new QWidget;
    modeRow_->setAccessibleName(tr("Mode"));
    auto *modeLayout = new QHBoxLayout(modeRow_);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    // A button group is exclusive by default, so the two checkable buttons behave as one choice.
    // Their ids are the Mode values, which the click handler casts back.
    modes_ = new QButtonGroup(this);
    const auto addMode = [&](const QString &text, Mode mode) {
        QPushButton *button = PromptParts::button(text);
        button->setCheckable(true);
        button->setMinimumWidth(110);
        modes_->addButton(button, static_cast<int>(mode));
        modeLayout->addWidget(button);
        return button;
    };
    oneWayButton_ = addMode(tr("One way"), Mode::oneWay);
    bothWaysButton_ = addMode(tr("Both ways"), Mode::bothWays);
    modeLayout->addStretch(1);
    addRow(modeRow_);
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        // A click on the segment already chosen is reported as well; the comparison keeps it from
        // setting the mode again.
        if (static_cast<Mode>(id) != model_->mode())
            model_->setMode(static_cast<Mode>(id));
    });
}

// One field for each mode, differing only in `bothWays`. That flag decides whose options fillMasks
// writes to, so a draft asked for in one mode cannot land in the other's masks.
AssistantRequestField *SyncSheet::makeRequestField(bool bothWays, LazyAssistant &assistant)
{
    return new AssistantRequestField(
        tr("Describe what to include or leave out"),
        tr("For example: everything except logs and .tmp files. Masks match file names, not folders; the "
           "plan "
           "below lists every file before anything runs."),
        [this, bothWays](const TextAssistant &assistant, const std::string &request, std::stop_token stop) {
            return fillMasks(bothWays, assistant, request, std::move(stop));
        },
        assistant);
}

// The options of the one-way mode. The radio buttons and path labels stay empty here, because
// their texts depend on the direction and are written by updateSettings.
QWidget *SyncSheet::makeOneWayOptions(LazyAssistant &assistant)
{
    QVBoxLayout *column = nullptr;
    QWidget *options = optionsColumn(column);

    auto *direction = new QWidget;
    direction->setAccessibleName(tr("Direction"));
    auto *directionRow = new QHBoxLayout(direction);
    directionRow->setContentsMargins(0, 0, 0, 0);
    directionRow->setSpacing(12);
    QLabel *directionWord = PromptParts::label(tr("Direction"), PromptParts::TextStyle::body,
                                               PromptParts::Tone::primary, PromptParts::Wrap::no);
    directionRow->addWidget(directionWord);
    // Half of what the word and the two gaps beside it take up, to be charged to each of the two
    // choices. A word 60 wide with gaps of 12 gives (60 + 24) / 2 = 42.
    directionWordsWidth_ = (directionWord->sizeHint().width() + 2 * directionRow->spacing()) / 2;
    auto *directions = new QButtonGroup(this);
    leftToRight_ = new QRadioButton;
    rightToLeft_ = new QRadioButton;
    directions->addButton(leftToRight_, static_cast<int>(Direction::leftToRight));
    directions->addButton(rightToLeft_, static_cast<int>(Direction::rightToLeft));
    directionRow->addWidget(leftToRight_);
    directionRow->addWidget(rightToLeft_);
    directionRow->addStretch(1);
    column->addWidget(direction);
    connect(directions, &QButtonGroup::idClicked, this, [this](int id) {
        // As with the mode, a click on the direction already set changes nothing.
        if (static_cast<Direction>(id) != model_->direction())
            model_->setDirection(static_cast<Direction>(id));
    });

    column->addWidget(folderLines(tr("From"), fromLabel_, tr("To"), toLabel_));
    requestField_ = makeRequestField(false, assistant);
    column->addWidget(requestField_);
    column->addWidget(maskFields(include_, exclude_));
    bindMasks<SyncPlan::Options>(
        this, include_, exclude_, [this] { return model_->options(); },
        [this](SyncPlan::Options options) { model_->setOptions(std::move(options)); });

    removesExtras_ = new QCheckBox(tr("Delete files at the destination that are not at the source"));
    column->addWidget(removesExtras_);
    // clicked comes from the user only, not from setChecked, so updateSettings can restore the
    // tick without setting the options again.
    connect(removesExtras_, &QCheckBox::clicked, this, [this](bool on) {
        SyncPlan::Options options = model_->options();
        options.removesExtras = on;
        model_->setOptions(options);
    });
    // Built in any case; updateSettings shows it only while the option is on.
    deletionWarning_ = topWarningRow(
        tr("Deleting cannot be undone on a server. Only files shown below as “remove” are affected."));
    column->addWidget(deletionWarning_);
    return options;
}

// The options of the two-way mode, with masks of their own: they are written to bothWaysOptions
// and leave the one-way masks alone.
QWidget *SyncSheet::makeBothWaysOptions(LazyAssistant &assistant)
{
    QVBoxLayout *column = nullptr;
    QWidget *options = optionsColumn(column);
    ElidedLabel *left = nullptr;
    ElidedLabel *right = nullptr;
    column->addWidget(folderLines(tr("Left"), left, tr("Right"), right));
    // Left and right do not swap with the direction, so these two paths are written once here, and
    // the labels need no members.
    left->setFullText(QString::fromStdString(model_->left().place.path()));
    right->setFullText(QString::fromStdString(model_->right().place.path()));
    bothWaysRequestField_ = makeRequestField(true, assistant);
    column->addWidget(bothWaysRequestField_);
    column->addWidget(maskFields(bothWaysInclude_, bothWaysExclude_));
    bindMasks<TwoWaySync::Options>(
        this, bothWaysInclude_, bothWaysExclude_, [this] { return model_->bothWaysOptions(); },
        [this](TwoWaySync::Options options) { model_->setBothWaysOptions(std::move(options)); });

    // Follows the same path as the one-way checkbox: copy the current options, change one value,
    // set them, and let the model's signal show or hide the warning.
    propagatesDeletions_ = new QCheckBox(tr("Carry deletions across"));
    column->addWidget(propagatesDeletions_);
    connect(propagatesDeletions_, &QCheckBox::clicked, this, [this](bool on) {
        TwoWaySync::Options options = model_->bothWaysOptions();
        options.propagatesDeletions = on;
        model_->setBothWaysOptions(options);
    });
    propagationWarning_ =
        warningRow(tr("A file deleted on one side and unchanged on the other is deleted there "
                      "too. Deleting cannot be undone on a server."));
    column->addWidget(propagationWarning_);
    column->addWidget(PromptParts::label(tr("This keeps two folders alike. It is not a backup: when one side "
                                            "overwrites the other, the older copy is gone."),
                                         PromptParts::TextStyle::caption, PromptParts::Tone::secondary));
    return options;
}

// Decides how much a changed field costs: settings are written again, rows reloaded or just
// repainted, and update() follows unless the field touches nothing on display.
void SyncSheet::changed(Field field)
{
    switch (field) {
    case Field::mode:
    case Field::direction:
    case Field::options:
    case Field::bothWaysOptions:
        updateSettings();
        // The mode also decides which of the two plans the rows come from, so they are reloaded
        // even though neither plan has changed.
        if (field == Field::mode)
            planArea_->rows()->reload();
        break;
    case Field::plan:
        // A plan of the mode not shown is passed over only while there are no rows. Rows that
        // exist are reloaded either way, so none remain from a plan that has been replaced.
        if (planArea_->rows()->rowCount() != 0 || model_->mode() == Mode::oneWay)
            planArea_->rows()->reload();
        break;
    case Field::bothWaysPlan:
        // The same rule with the modes exchanged.
        if (planArea_->rows()->rowCount() != 0 || model_->mode() == Mode::bothWays)
            planArea_->rows()->reload();
        break;
    case Field::resolutions:
        // A resolution changes how rows look, not which rows there are, so a repaint is enough and
        // the list is not reset.
        planArea_->list()->viewport()->update();
        break;
    case Field::progress:
    case Field::leftFiles:
    case Field::rightFiles:
    case Field::sourceFiles:
    case Field::destinationFiles:
    case Field::sourceDirectories:
    case Field::destinationDirectories:
    case Field::baseline:
        // Leaves without update(): progress arrives repeatedly during a scan, and the file lists
        // are followed by other fields, such as the scanned state, that do refresh the sheet.
        return; // nothing the sheet shows
    default:
        break;
    }
    update();
}

// Writes the model's settings into the controls of both modes, the hidden ones included, so that a
// switch of mode finds them up to date. The handlers listen to user actions only, so nothing
// written here comes back as a change.
void SyncSheet::updateSettings()
{
    const SyncModel &model = *model_;
    const bool oneWay = model.mode() == Mode::oneWay;
    modes_->button(static_cast<int>(model.mode()))->setChecked(true);
    oneWayOptions_->setVisible(oneWay);
    bothWaysOptions_->setVisible(!oneWay);

    const QString left = SyncTexts::paneName(model.left().place.path());
    const QString right = SyncTexts::paneName(model.right().place.path());
    const QString leftToRight = tr("Left to right: %1 → %2");
    const QString rightToLeft = tr("Right to left: %1 → %2");
    // Both choices share one line: each name gets half of what its choice has left after its words.
    const QFontMetrics metrics = leftToRight_->fontMetrics();
    const int indicator = leftToRight_->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + 8;
    // With a sheet 640 wide, an indicator of 24 and a words' share of 42, each choice has (640 -
    // 40) / 2 - 24 - 42 = 234.
    const int perChoice = (fixedSize.width() - 2 * margin) / 2 - indicator - directionWordsWidth_;
    const auto elided = [&](const QString &name, const QString &words) {
        // The words are measured with both names left empty. If they take 104 of those 234, each
        // name gets (234 - 104) / 2 = 65. Where little or nothing is left, the floor below still
        // grants about four characters.
        const int room = (perChoice - metrics.horizontalAdvance(words.arg(QString(), QString()))) / 2;
        return metrics.elidedText(name, Qt::ElideMiddle, std::max(room, metrics.averageCharWidth() * 4));
    };
    leftToRight_->setText(leftToRight.arg(elided(left, leftToRight), elided(right, leftToRight)));
    // The visible text may be elided, so the full names are kept for assistive technology here and
    // for the pointer in the tool tip.
    leftToRight_->setAccessibleName(leftToRight.arg(left, right));
    leftToRight_->setToolTip(leftToRight.arg(left, right));
    rightToLeft_->setText(rightToLeft.arg(elided(right, rightToLeft), elided(left, rightToLeft)));
    rightToLeft_->setAccessibleName(rightToLeft.arg(right, left));
    rightToLeft_->setToolTip(rightToLeft.arg(right, left));
    (model.direction() == Direction::leftToRight ? leftToRight_ : rightToLeft_)->setChecked(true);
    // Source and destination swap with the direction, so these labels are written each time,
    // unlike the left and right paths of the other mode.
    fromLabel_->setFullText(QString::fromStdString(model.source().place.path()));
    toLabel_->setFullText(QString::fromStdString(model.destination().place.path()));

    showText(include_, model.options().include);
    showText(exclude_, model.options().exclude);
    removesExtras_->setChecked(model.options().removesExtras);
    deletionWarning_->setVisible(model.options().removesExtras);
    showText(bothWaysInclude_, model.bothWaysOptions().include);
    showText(bothWaysExclude_, model.bothWaysOptions().exclude);
    propagatesDeletions_->setChecked(model.bothWaysOptions().propagatesDeletions);
    propagationWarning_->setVisible(model.bothWaysOptions().propagatesDeletions);
}

// Brings everything that depends on scan and run up to date. The name hides QWidget::update(), so
// a plain update() in this class does this work and not just a repaint, which is why the list's
// viewport is addressed directly elsewhere.
void SyncSheet::update()
{
    const SyncModel &model = *model_;
    const bool oneWay = model.mode() == Mode::oneWay;
    const bool busy = model.isWorking() || model.isStarting();
    // Settings are locked during a scan and during the re-check, since a change would make the
    // plan in progress obsolete.
    modeRow_->setEnabled(!busy);
    oneWayOptions_->setEnabled(!busy);
    bothWaysOptions_->setEnabled(!busy);

    message_->setVisible(model.message().has_value());
    QString message = model.message().value_or(QString());
    // A message may start with a side's name; it reads as a sentence.
    message.replace(0, 1, message.left(1).toUpper());
    message_->setText(message);
    // The sides are checked before the folders are walked, so names can be known while a first
    // scan is still running. The warning waits until there is a plan it can refer to.
    const bool cannotReplace = model.found().scanned && !model.found().cannotReplace.empty();
    replaceWarning_->setVisible(cannotReplace);
    if (cannotReplace) {
        QStringList names;
        for (const QString &name : model.found().cannotReplace)
            names << name;
        // The sentence starts with the first name.
        names.front().replace(0, 1, names.front().left(1).toUpper());
        setWarningText(replaceWarning_,
                       tr("%1 cannot replace a file that is already there without risking it, "
                          "so changes to existing files there will be sent and then stop for "
                          "you to look at.")
                           .arg(names.join(QStringLiteral(", "))));
    }

    planArea_->follow(model);

    // The count has two homes: for one way the sheet keeps it from the last run's result, for both
    // ways the model holds the stale entries themselves.
    const std::int64_t leftOut = oneWay ? stale_ : static_cast<std::int64_t>(model.found().stale.size());
    leftOutNotice_->setVisible(leftOut > 0);
    if (leftOut > 0)
        setWarningText(leftOutNotice_, SyncTexts::leftOut(leftOut));

    // Stays false until a scan has finished, so the confirm button cannot be used before there is
    // a plan.
    bool hasWork = false;
    if (!model.found().scanned) {
        counts_->clear();
    } else if (oneWay) {
        counts_->setText(SyncTexts::oneWayCounts(model.oneWayCounts()));
        hasWork = model.oneWayCounts().hasChanges();
    } else {
        const SyncModel::BothWaysCounts counts = model.bothWaysCounts();
        counts_->setText(SyncTexts::bothWaysCounts(counts));
        // Conflicts without work do not count here: 3 copies to the right, none to the left and 1
        // removal make 4, while a plan whose three counts are all zero leaves nothing to confirm.
        hasWork = counts.toRight + counts.toLeft + counts.removed > 0;
    }
    scanButton_->setText(model.found().scanned ? tr("Scan Again") : tr("Scan"));
    scanButton_->setEnabled(!busy);
    // Both conditions matter: there must be something to do, and neither a scan nor a re-check may
    // be under way.
    confirmButton()->setEnabled(hasWork && !busy);
}

// The future is kept, as it is the only thing by which stopOwnScan recognises a scan that this
// sheet began.
void SyncSheet::startScan()
{
    stopOwnScan();
    scanning_ = model_->scan();
}

void SyncSheet::stopOwnScan()
{
    // The model is shared, so its scan may have been started elsewhere. It is stopped only if this
    // sheet's own future exists and is unfinished; before the first scan the future is not even
    // valid.
    if (scanning_.isValid() && !scanning_.isFinished() && model_->isWorking())
        model_->stopScan();
}

// Asks the model for a run and gives what survives the re-check to the callback of the current
// mode. The sheet closes only when something is handed over; otherwise it stays open and shows
// what was left out.
void SyncSheet::synchronise()
{
    if (model_->isWorking() || model_->isStarting())
        return;
    // Fixed at the start, so the hand-over and the result are both read in the mode the run was
    // started in.
    const Mode mode = model_->mode();
    // The callback comes later, when the sheet may already have been destroyed; the guarded
    // pointer is null by then, where a plain `this` would dangle.
    QPointer<SyncSheet> self(this);
    // The model is held until its run has ended: closing the sheet lets the opener drop it.
    const QFuture<SyncModel::RunResult> run = model_->run([self, mode, keep = model_](SyncModel::Run run) {
        // Two separate cases: the sheet may be gone, or it may still exist although done() has
        // already marked it closed.
        if (!self || self->closed_)
            return; // closed during the re-check: the opener no longer wants a run
        if (mode == Mode::oneWay)
            self->onRun_(std::move(run.entries), run.staleCount);
        else
            self->onRunBothWays_(std::move(run.work), run.staleCount);
        self->accept();
    });
    whenResult(run, this, [this, mode](const Outcome<SyncModel::RunResult> &result) {
        if (!result.succeeded() || result.value().refused)
            return;
        // Only the one-way count has to be stored here, because the two-way re-check has already
        // put its stale entries into the model.
        if (mode == Mode::oneWay)
            stale_ = result.value().staleCount;
        update();
    });
}

// Works in two steps: the assistant is asked here, and the masks are written only when the
// returned function is called. A draft that fails or is empty throws before there is such a
// function, so the options stay as they are.
AssistantRequestField::Apply SyncSheet::fillMasks(bool bothWays, const TextAssistant &assistant,
                                                  const std::string &request, std::stop_token stop)
{
    const MaskDraft draft = usableDraft(assistant, request, std::move(stop));
    // The cleaned masks are copied into the function, which therefore does not depend on `draft`
    // or `assistant` outliving this call.
    return [this, bothWays, include = draft.cleanedInclude(), exclude = draft.cleanedExclude()] {
        if (bothWays)
            applyDraft<TwoWaySync::Options>(
                include, exclude, [this] { return model_->bothWaysOptions(); },
                [this](TwoWaySync::Options options) { model_->setBothWaysOptions(std::move(options)); });
        else
            applyDraft<SyncPlan::Options>(
                include, exclude, [this] { return model_->options(); },
                [this](SyncPlan::Options options) { model_->setOptions(std::move(options)); });
    };
}

void SyncSheet::done(int result)
{
    // Set before anything else, so that a re-check ending from now on finds the sheet closed and
    // hands nothing to the opener.
    closed_ = true;
    stopOwnScan();
    SheetFrame::done(result);
}

} // namespace corvane
