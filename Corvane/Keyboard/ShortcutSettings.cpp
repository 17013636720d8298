/*
 * Builds the page of the shortcut settings and carries each change from its controls to the
 * shortcut model, whose bindingsChanged signal then brings the controls up to date. Recording a
 * key runs from startRecording through showRecorder, which puts a recorder into the command's key
 * cell, to stopRecording and assign, which stores the key or shows why it was refused. The command
 * being recorded is kept in recording_, apart from the recorder widget, so showRecorder can be
 * called at any time to make the list match it. That is how a recording survives a reset of the
 * list's rows.
 */
#include "Corvane/Keyboard/ShortcutSettings.h"
#include "TransferCore/Commands/DesktopKeys.h"

#include "Corvane/Keyboard/ShortcutRecorder.h"
#include "Corvane/Keyboard/ShortcutRowDelegate.h"
#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/Preferences/Preferences.h"
#include "Corvane/Widgets/PromptParts.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

namespace corvane {

namespace {

using PromptParts::TextStyle;
using PromptParts::Tone;

constexpr int pickerWidth = 260;
constexpr int warningSymbolSize = 12;

QString qt(std::string_view text)
{
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The "Layout" picker with its title, 260 wide in all.
QWidget *pickerRow(QComboBox *picker)
{
    // The row has no parent yet; it gets one when the layout it is put in becomes part of the
    // page.
    auto *row = new QWidget;
    row->setFixedWidth(pickerWidth);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(ShortcutSettings::tr("Layout"));
    title->setBuddy(picker);
    layout->addWidget(title);
    layout->addWidget(picker, 1);
    return row;
}

} // namespace

// Keeps a reference to `shortcuts`, which must therefore outlive the page. The parts are built
// before the connections, since those need the delegate and the list model that buildList makes.
ShortcutSettings::ShortcutSettings(ShortcutsModel &shortcuts, QWidget *parent)
    : QWidget(parent), shortcuts_(shortcuts)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    layoutPicker_ = new QComboBox;
    layoutPicker_->setAccessibleName(tr("Layout"));
    // An entry's position is the preset's position in allCases; chooseLayout and followBindings
    // both rely on that.
    for (const BindingSet::Preset preset : allCases<BindingSet::Preset>())
        layoutPicker_->addItem(qt(title(preset)));
    resetButton_ = PromptParts::button(tr("Reset to Layout"));
    auto *top = new QHBoxLayout;
    top->addWidget(pickerRow(layoutPicker_));
    top->addStretch(1);
    top->addWidget(resetButton_);
    column->addLayout(top);

    filterField_ = new QLineEdit;
    filterField_->setPlaceholderText(tr("Find a command"));
    column->addWidget(filterField_);

    buildWarningRow();
    column->addWidget(warningRow_);

    buildList();
    column->addWidget(list_, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(PromptParts::label(noteText(), TextStyle::caption, Tone::secondary), 1);
    copyButton_ = PromptParts::button(tr("Copy the Whole List"));
    bottom->addWidget(copyButton_, 0, Qt::AlignVCenter);
    column->addLayout(bottom);

    connect(layoutPicker_, &QComboBox::activated, this, &ShortcutSettings::chooseLayout);
    connect(resetButton_, &QPushButton::clicked, this, [this] { shortcuts_.resetOverrides(); });
    connect(filterField_, &QLineEdit::textChanged, this, &ShortcutSettings::setFilter);
    connect(copyButton_, &QPushButton::clicked, this, &ShortcutSettings::copyList);
    connect(delegate_, &ShortcutRowDelegate::keyButtonClicked, this, &ShortcutSettings::startRecording);
    // Unbinding is setting no binding. It goes to the model directly, as assign ignores an empty
    // binding.
    connect(delegate_, &ShortcutRowDelegate::unbindClicked, this,
            [this](AppCommand command) { shortcuts_.setBinding(std::nullopt, command); });
    // The view was connected to the model in buildList, so its own reset runs before this one.
    // That reset drops the expansion and the cell widgets, so both are set up again here; done
    // earlier, they would be lost.
    connect(listModel_, &QAbstractItemModel::modelReset, this, [this] {
        expandGroups();
        showRecorder();
    });
    connect(&shortcuts_, &ShortcutsModel::bindingsChanged, this, &ShortcutSettings::followBindings);
    // The first rows came without a reset and the first bindings without a signal, so both steps
    // are made once by hand.
    expandGroups();
    followBindings();
}

// What stands in the way of the key just recorded (reserved, or another command's), over the list; hidden
// otherwise.
void ShortcutSettings::buildWarningRow()
{
    warningRow_ = new QWidget;
    auto *warningLayout = new QHBoxLayout(warningRow_);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(4);
    auto *symbol = new QLabel;
    symbol->setPixmap(SymbolIcons::tinted(QStringLiteral("exclamationmark.triangle"),
                                          QSize(warningSymbolSize, warningSymbolSize), devicePixelRatioF(),
                                          PromptParts::warningColor));
    warningLayout->addWidget(symbol, 0, Qt::AlignTop);
    warningLabel_ = PromptParts::label(QString(), TextStyle::caption);
    QPalette orange = warningLabel_->palette();
    orange.setColor(QPalette::WindowText, PromptParts::warningColor);
    warningLabel_->setPalette(orange);
    warningLayout->addWidget(warningLabel_, 1);
    // The row takes no space until setWarning shows it.
    warningRow_->hide();
}

// Every command with its key, under its group.
void ShortcutSettings::buildList()
{
    list_ = new QTreeView;
    listModel_ = new ShortcutListModel(shortcuts_, this);
    // The view does not take ownership of a delegate set on it; the delegate's constructor makes
    // the view its parent.
    delegate_ = new ShortcutRowDelegate(*list_);
    list_->setModel(listModel_);
    list_->setItemDelegate(delegate_);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    // Stops the user from folding a group; expandGroups still opens them from code.
    list_->setItemsExpandable(false);
    list_->setIndentation(0);
    // The current row still moves with the arrow keys without a selection, and eventFilter goes by
    // that row.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // No cell opens an editor, yet the delegate's editorEvent still gets the mouse events its
    // buttons live on.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAllColumnsShowFocus(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    QHeaderView *header = list_->header();
    // Otherwise the unbind column, being the last, would take the spare width that belongs to the
    // titles.
    header->setStretchLastSection(false);
    // A style's minimum width for a section could otherwise be more than the 30 of the unbind
    // column.
    header->setMinimumSectionSize(0);
    // The titles get what the two fixed columns leave: in a list 500 wide inside, 500 - 158 - 30 =
    // 312.
    header->setSectionResizeMode(ShortcutListModel::titleColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ShortcutListModel::keyColumn, QHeaderView::Fixed);
    header->setSectionResizeMode(ShortcutListModel::unbindColumn, QHeaderView::Fixed);
    header->resizeSection(ShortcutListModel::keyColumn, ShortcutRowDelegate::keyColumnWidth);
    header->resizeSection(ShortcutListModel::unbindColumn, ShortcutRowDelegate::unbindColumnWidth);
    list_->installEventFilter(this);
}

// Tests the key before storing it: first against the desktop's keys, then against other commands.
// A refusal leaves the bindings as they were, so the command keeps its old key and no other
// command loses one.
void ShortcutSettings::assign(const std::optional<KeyBinding> &binding, AppCommand command)
{
    if (!binding)
        return;
    if (isReservedByDesktop(*binding)) {
        setWarning(reservedText(*binding));
        return;
    }
    const std::vector<AppCommand> others = shortcuts_.bindings().commandsBound(*binding, command);
    if (!others.empty()) {
        setWarning(warningText(*binding, others));
        return;
    }
    // Takes down a warning left by an earlier attempt, now that the key is accepted.
    setWarning(std::nullopt);
    shortcuts_.setBinding(binding, command);
}

// The text comes from the bindings, not from the rows, so the filter does not shorten it.
void ShortcutSettings::copyList()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(qt(shortcuts_.bindings().referenceText()));
}

// One recording at a time: a new command replaces the one in recording_, and showRecorder takes
// the recorder out of the old cell before it fills the new one. An old warning goes too, as it
// spoke of an earlier key.
void ShortcutSettings::startRecording(AppCommand command)
{
    setWarning(std::nullopt);
    recording_ = command;
    showRecorder();
}

QString ShortcutSettings::warningText(const KeyBinding &binding, const std::vector<AppCommand> &others)
{
    QStringList titles;
    for (const AppCommand other : others)
        titles << qt(title(other));
    // Both values go into one arg call, so a percent sign in the key's text is not taken for a
    // place marker. With two other commands their titles are joined, as in "Copy, Duplicate".
    return tr("%1 is already %2. Unbind that first.").arg(qt(binding.displayText()), titles.join(u", "));
}

QString ShortcutSettings::reservedText(const KeyBinding &binding)
{
    return tr("%1 belongs to the desktop and never reaches Corvane. Choose another key.")
        .arg(qt(binding.displayText()));
}

QString ShortcutSettings::noteText()
{
    return tr("A command with no shortcut is still in the menu, so nothing becomes unreachable.");
}

bool ShortcutSettings::eventFilter(QObject *watched, QEvent *event)
{
    // Return, Enter or Space on a command's row press its key button.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool presses =
            key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        // Enter on the keypad carries KeypadModifier, so that one is masked out; with Ctrl, Shift
        // or another modifier the key goes on to the list.
        if (presses && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A group's row has no command, so there the key is left to the list as well.
            if (const auto command = listModel_->command(list_->currentIndex())) {
                startRecording(*command);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ShortcutSettings::setFilter(const QString &filter)
{
    filter_ = filter;
    listModel_->setFilter(filter);
}

// Text shows the row and no value hides it, so the label and the row's visibility change together
// here.
void ShortcutSettings::setWarning(std::optional<QString> warning)
{
    warning_ = std::move(warning);
    warningLabel_->setText(warning_.value_or(QString()));
    warningRow_->setVisible(warning_.has_value());
}

void ShortcutSettings::chooseLayout(int index)
{
    const auto presets = allCases<BindingSet::Preset>();
    // Keeps the index within the presets; a picker without a choice gives -1.
    if (index < 0 || index >= static_cast<int>(presets.size()))
        return;
    const BindingSet::Preset preset = presets[static_cast<std::size_t>(index)];
    // Choosing the present layout again must not replace the set, as that would throw away the
    // user's overrides.
    if (preset == shortcuts_.bindings().preset())
        return;
    // The new set is made from the preset alone, so overrides of the old layout do not carry over.
    shortcuts_.setBindings(BindingSet(preset));
    shortcuts_.save();
}

void ShortcutSettings::followBindings()
{
    const BindingSet &bindings = shortcuts_.bindings();
    {
        // The picker follows the model here, so its signals are held back for the moment rather
        // than passed on as a choice.
        const QSignalBlocker quiet(layoutPicker_);
        layoutPicker_->setCurrentIndex(static_cast<int>(bindings.preset()));
    }
    // There is something to reset only while the bindings differ from the layout by an override.
    resetButton_->setEnabled(!bindings.overrides().empty());
    // A change of bindings does not end a recording; the recorder just asks for the focus again.
    if (recorder_)
        recorder_->refocus();
}

// Makes the list match recording_: keeps the recorder if it is in the right cell, else removes it
// and, if the command has a cell, puts a new one there. A command hidden by the filter has no
// cell, but recording_ stays set, so the recorder returns when a later reset lists the command
// again.
void ShortcutSettings::showRecorder()
{
    const QModelIndex cell =
        recording_ ? listModel_->indexOf(*recording_, ShortcutListModel::keyColumn) : QModelIndex();
    // After a reset the persistent index is invalid and matches no cell, so the recorder is built
    // anew even for the same command.
    if (recorder_ && cell.isValid() && recorderCell_ == cell) {
        recorder_->refocus();
        return;
    }
    if (recorder_) {
        if (recorder_->hasFocus()) {
            // The keyboard goes back to the row that recorded.
            if (recorderCell_.isValid())
                list_->setCurrentIndex(
                    recorderCell_.sibling(recorderCell_.row(), ShortcutListModel::titleColumn));
            list_->setFocus(Qt::OtherFocusReason);
        }
        // Hidden first because losing the focus makes the recorder ask for it back on the next
        // turn, which it does only while visible.
        recorder_->hide();
        if (recorderCell_.isValid())
            list_->setIndexWidget(recorderCell_, nullptr);
        // Forgotten at once: the view deletes the removed widget later, from the event loop.
        recorder_ = nullptr;
        recorderCell_ = QPersistentModelIndex();
    }
    if (!cell.isValid())
        return;
    // A copy for the callback, as stopRecording empties recording_ before assign needs the
    // command.
    const AppCommand command = *recording_;
    // The recorder sits where the key button was: at the trailing end of the cell, centred in the row.
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    auto *recorder = new ShortcutRecorder;
    layout->addWidget(recorder, 0, Qt::AlignVCenter);
    // Called from inside the recorder's own key handling. stopRecording removes the recorder, but
    // its deletion waits for the event loop, so the captured values last until assign is done.
    // Ending the recording first also lets a warning from assign appear over a list with its
    // button back.
    recorder->setActions(
        [this, command](std::optional<KeyBinding> binding) {
            stopRecording();
            assign(binding, command);
        },
        [this] { stopRecording(); });
    // The view takes ownership of the holder, and with it of the recorder. The focus asked for by
    // setActions is taken on the next turn, when the recorder is in place.
    list_->setIndexWidget(cell, holder);
    list_->scrollTo(cell);
    recorder_ = recorder;
    recorderCell_ = cell;
}

void ShortcutSettings::stopRecording()
{
    recording_.reset();
    showRecorder();
}

// Needed after each reset, as the view then forgets both settings. A group's name spans the three
// columns, so a long one is not cut at the title column.
void ShortcutSettings::expandGroups()
{
    for (int row = 0; row < listModel_->rowCount(); ++row) {
        list_->setFirstColumnSpanned(row, {}, true);
        list_->expand(listModel_->index(row, 0));
    }
}

} // namespace corvane
