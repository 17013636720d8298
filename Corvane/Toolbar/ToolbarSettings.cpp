/*
 * The settings page for the button bar: it shows the model's buttons as rows that can be edited
 * and dragged, and offers adding, resetting, clearing, exporting and importing. User actions go to
 * the model, and the page redraws from the model's signals rather than from the action itself.
 * Rows are found again by button identifier, not by position, since the order can change under
 * them. Export and import ask for a path through the panels, do their file work in the background,
 * and report on one shared failure line that remembers which of the two wrote it last.
 */
#include "Corvane/Toolbar/ToolbarSettings.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Menus/OutputPanels.h"
#include "Corvane/Profiles/ProfileDocument.h"
#include "Corvane/Shared/CountWords.h"
#include "Corvane/Threads/Background.h"
#include "Corvane/Toolbar/ToolbarButtons.h"
#include "Corvane/Toolbar/ToolbarModel.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/RowDragList.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

// The icon of a button added here; the user picks a better one in its "Icon name" field.
const QString addedSymbol = QStringLiteral("view-app-grid-symbolic");

QString qtext(std::string_view text)
{
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Makes a small wrapping label for the note and the failure line. Plain text matters for the
// latter, which can carry file error messages: anything in them that resembles markup is shown as
// typed. The label has no parent until a layout takes it.
QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

// What reading a chosen file gave: its bytes, or why there are none.
struct ReadFile {
    // An empty file gives bytes that are present but of length zero, which is not the same as
    // having none; failure is filled only when there are none.
    std::optional<QByteArray> bytes;
    QString failure;
};

// Reads the whole of `path` when it is a regular file within the limit. Blocking on the disk: background
// helper only.
ReadFile readImportFile(const QString &path)
{
    const auto translated = [](const char *text) {
        return QCoreApplication::translate("ToolbarSettings", text);
    };
    // A pipe or a device is refused before it is opened, so that reading never waits for a writer.
    const QFileInfo info(path);
    // A path that does not exist passes this test on purpose and fails at open, whose error text
    // says what is wrong.
    if (info.exists() && !info.isFile())
        return {std::nullopt, translated("That is not a file.")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    // One byte more than the limit is asked for, which tells a file that just fits from one that
    // is too large without reading the rest. Were the limit 10, a file of 10 bytes would give 10
    // and pass, while one of 11 or of 5000 would give 11 and be refused.
    const QByteArray bytes = file.read(ToolbarSettings::importSizeLimit + 1);
    // A failed read can still return an array, empty or short, so the error state is checked
    // before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, file.errorString()};
    if (bytes.size() > ToolbarSettings::importSizeLimit)
        return {std::nullopt, translated("The file is too large for a toolbar.")};
    return {bytes, {}};
}

// The name the desktop's icon theme knows: the table's icon name for a symbol of the table, else the name
// as it stands.
QString themeName(const QString &symbolName)
{
    return SymbolIcons::knownSymbols().contains(symbolName) ? SymbolIcons::iconName(symbolName) : symbolName;
}

} // namespace

// Builds the page, connects it to the model and only then fills it. The list gets two functions
// instead of the rows themselves: one gives the identifiers in their present order, the other
// passes a finished drag to the model, whose itemsChanged then brings the rows into the new order.
ToolbarSettings::ToolbarSettings(ToolbarModel &toolbar, OutputPanels &panels, QWidget *parent)
    : QWidget(parent), toolbar_(toolbar), panels_(panels), visible_(new QCheckBox(tr("Show the button bar"))),
      list_(new RowDragList(
          QStringLiteral("application/x-corvane-toolbar-buttons"),
          [&toolbar] {
              std::vector<Uuid> ids;
              for (const ToolbarItem &item : toolbar.items())
                  ids.push_back(item.id);
              return ids;
          },
          [&toolbar](std::vector<int> offsets, int destination) {
              toolbar.move(std::move(offsets), destination);
          },
          this)),
      failureLine_(caption(QString())), add_(new QPushButton(tr("Add a Button"))), addMenu_(new QMenu(add_)),
      suggested_(new QPushButton(tr("Use the Suggested Bar"))), export_(new QPushButton(tr("Export…"))),
      import_(new QPushButton(tr("Import…"))), removeAll_(new QPushButton(tr("Remove All")))
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(10);
    stack->addWidget(visible_);
    QLabel *note = caption(
        tr("Every button is a command that is also in a menu, or a folder to jump to. A toolbar cannot run "
           "anything a menu cannot — which is why one can be shared without being a way to run arbitrary "
           "programs."));
    note->setForegroundRole(QPalette::PlaceholderText);
    stack->addWidget(note);
    stack->addWidget(list_, 1);
    failureLine_->setObjectName(QStringLiteral("importFailure"));
    stack->addWidget(failureLine_);
    failureLine_->hide();
    // Orange on the light and on the dark appearance alike.
    QPalette orange = failureLine_->palette();
    orange.setColor(QPalette::WindowText, QColor(0xE0, 0x6C, 0x00));
    failureLine_->setPalette(orange);

    auto *buttons = new QHBoxLayout;
    // Qt makes push buttons in a dialog auto-default, and Return pressed in a row's text field
    // could then press one of these.
    for (QPushButton *button : {add_, suggested_, export_, import_, removeAll_})
        button->setAutoDefault(false);
    add_->setFixedWidth(140);
    add_->setMenu(addMenu_);
    for (AppCommand command : allCases<AppCommand>()) {
        // A title with "&" stays as it is in the menu.
        QString title = CommandRegistry::title(command);
        QAction *entry = addMenu_->addAction(title.replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The command is captured by value, as the loop variable is gone by the time an entry is
        // chosen.
        connect(entry, &QAction::triggered, this, [this, command] { addCommand(command); });
    }
    buttons->addWidget(add_);
    buttons->addWidget(suggested_);
    buttons->addStretch(1);
    buttons->addWidget(export_);
    buttons->addWidget(import_);
    buttons->addWidget(removeAll_);
    stack->addLayout(buttons);

    connect(visible_, &QCheckBox::toggled, this, [this](bool on) { toolbar_.setVisible(on); });
    connect(suggested_, &QPushButton::clicked, this, [this] {
        // setItems redraws the rows through its signal but stores nothing, so the save has to
        // follow; the same holds for removing all.
        toolbar_.setItems(ToolbarFile::suggested());
        toolbar_.save();
    });
    connect(removeAll_, &QPushButton::clicked, this, [this] {
        toolbar_.setItems({});
        toolbar_.save();
    });
    connect(export_, &QPushButton::clicked, this, &ToolbarSettings::exportBar);
    connect(import_, &QPushButton::clicked, this, &ToolbarSettings::importBar);
    connect(&toolbar_, &ToolbarModel::itemsChanged, this, &ToolbarSettings::showButtons);
    // This does not go round in a loop: a click emits toggled, setVisible emits visibleChanged,
    // and setChecked with the state the box already has emits nothing more.
    connect(&toolbar_, &ToolbarModel::visibleChanged, this,
            [this] { visible_->setChecked(toolbar_.isVisible()); });
    // The box starts unchecked, so for a visible bar this emits toggled and setVisible writes the
    // value the model already holds, without a signal.
    visible_->setChecked(toolbar_.isVisible());
    showButtons();
}

QListWidget *ToolbarSettings::buttonList() const
{
    return list_;
}

void ToolbarSettings::addCommand(AppCommand command)
{
    // Each added button gets an identifier of its own, so the same command added twice gives two
    // rows that are edited and removed separately.
    toolbar_.add(ToolbarItem{Uuid::random(), ToolbarItem::Command{command}, addedSymbol.toStdString(),
                             std::string(corvane::title(command))});
}

void ToolbarSettings::exportBar()
{
    // The bar as it is now is what gets written, wherever the user goes meanwhile.
    const std::optional<QByteArray> document = toolbar_.document();
    if (!document)
        return;
    // The document travels by value through the panel's answer into the background task, which
    // therefore never reads the model from another thread.
    const ProfileDocument file(*document);
    // The page may be closed while the panel is open, so the answer checks this pointer before it
    // uses the page.
    QPointer<ToolbarSettings> self(this);
    panels_.chooseSaveLocation(qtext(ToolbarFile::suggestedName), [self, file](const QString &path) {
        if (!self)
            return;
        runInBackground(
            self, [file, path](std::stop_token) { return file.write(path); },
            [self](const Outcome<std::optional<QString>> &outcome) {
                // There are two ways to fail: the task itself, which gives an error, or the write,
                // which succeeds as a task but returns the text of its failure. No text means the
                // file was written.
                const std::optional<QString> failure =
                    outcome.succeeded() ? outcome.value() : QString::fromStdString(outcome.error().message());
                // A successful export clears the line only when an export wrote it last, so the
                // message of a failed import stays readable.
                if (failure)
                    self->setImportFailure(tr("The toolbar could not be exported: %1").arg(*failure),
                                           LineSource::exporting);
                else if (self->lineSource_ == LineSource::exporting)
                    self->setImportFailure(std::nullopt, LineSource::exporting);
            });
    });
}

// Asks for a file, reads it in the background and gives the bytes to the model. A file that cannot
// be read and one that reads but is not a toolbar get different messages, and in both cases the
// bar stays as it was.
void ToolbarSettings::importBar()
{
    QPointer<ToolbarSettings> self(this);
    panels_.chooseFileToOpenOfType(tr("JSON (*.json)"), [self](const QString &path) {
        if (!self)
            return;
        runInBackground(
            self, [path](std::stop_token) { return readImportFile(path); },
            [self](const Outcome<ReadFile> &outcome) {
                // The outcome is tested first, since only a task that succeeded has a value to
                // look into.
                if (!outcome.succeeded() || !outcome.value().bytes) {
                    const QString reason = outcome.succeeded()
                                               ? outcome.value().failure
                                               : QString::fromStdString(outcome.error().message());
                    self->setImportFailure(tr("That file could not be read: %1").arg(reason),
                                           LineSource::importing);
                    return;
                }
                // When the document is accepted, the model has already signalled and the rows are
                // redrawn by the time this returns.
                const int unavailable = self->toolbar_.importItems(*outcome.value().bytes);
                // Unlike an export, a successful import clears the line whoever wrote it.
                if (unavailable == ToolbarModel::refusedImport)
                    self->setImportFailure(tr("That file is not a toolbar Corvane can read."),
                                           LineSource::importing);
                else if (unavailable == 0)
                    self->setImportFailure(std::nullopt, LineSource::importing);
                else
                    self->setImportFailure(
                        CountWords::counted("ToolbarSettings", unavailable,
                                            "%1 button names a command this version does not have; it is "
                                            "shown as unavailable.",
                                            "%1 buttons name a command this version does not have; they "
                                            "are shown as unavailable."),
                        LineSource::importing);
            });
    });
}

// Sets the shared line, or hides it when there is no text. The source is recorded in either case,
// and exportBar later reads it to decide whether the line is its own to clear.
void ToolbarSettings::setImportFailure(std::optional<QString> text, LineSource source)
{
    importFailure_ = std::move(text);
    lineSource_ = source;
    failureLine_->setText(importFailure_.value_or(QString()));
    failureLine_->setVisible(importFailure_.has_value());
}

void ToolbarSettings::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The symbols are drawn in the palette's text colour.
        const auto &items = toolbar_.items();
        // Row i stands for item i. The loop ends with the shorter of the two, so neither index can
        // run past its end.
        for (int i = 0; i < list_->count() && i < static_cast<int>(items.size()); ++i)
            updateRow(list_->itemWidget(list_->item(i)), items[static_cast<std::size_t>(i)]);
    }
}

// Brings the rows in line with the model, at the start and after each itemsChanged. The functions
// handed to the list refer to the model's items and must be called before this method returns, not
// kept.
void ToolbarSettings::showButtons()
{
    const auto &items = toolbar_.items();
    std::vector<Uuid> ids;
    for (const ToolbarItem &item : items)
        ids.push_back(item.id);
    list_->showRows(
        ids, [&](std::size_t index) { return makeRow(items[index]); },
        [&](QWidget *row, std::size_t index) { updateRow(row, items[index]); });
    removeAll_->setEnabled(!items.empty());
}

// Builds the widgets of one row, fills them through updateRow and connects them to the model. The
// object names given here are the ones updateRow looks the parts up by, so a name must be changed
// in both places.
QWidget *ToolbarSettings::makeRow(const ToolbarItem &item)
{
    // Set by the call below to the row's layout, which takes the widgets made here.
    QHBoxLayout *line = nullptr;
    QWidget *row = RowDragList::makeRow(line, "symbol");
    // A long path is cut in the middle; its help text has it whole.
    auto *label = new ElidedLabel(Qt::ElideMiddle);
    label->setObjectName(QStringLiteral("label"));
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(60);
    // With its size hint ignored, a long path cannot push the fields and the remove button out of
    // the row; the minimum width keeps some of the text visible.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const auto field = [](const char *name, const QString &placeholder) {
        auto *edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(placeholder);
        edit->setFixedWidth(160);
        return edit;
    };
    QLineEdit *symbolName = field("symbolName", tr("Icon name"));
    symbolName->setToolTip(
        tr("The name of an icon of the desktop's theme, such as edit-copy or folder-new."));
    QLineEdit *tooltip = field("tooltip", tr("Tooltip"));
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("remove"));
    remove->setAutoRaise(true);

    line->addWidget(label, 1);
    line->addWidget(symbolName);
    line->addWidget(tooltip);
    line->addWidget(remove);
    updateRow(row, item);

    // Each edit replaces one field of the button the row stands for, as the model holds it now; a repeated
    // identifier edits the first button with it, as the model's update does.
    const Uuid id = item.id;
    // The identifier is captured rather than an index, which a drag or a removal would make wrong.
    // The button is copied before it is changed, because the model compares old with new to decide
    // whether to signal.
    const auto edit = [this, id](auto change) {
        const auto &items = toolbar_.items();
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const ToolbarItem &button) { return button.id == id; });
        if (found == items.end())
            return;
        ToolbarItem changed = *found;
        change(changed);
        toolbar_.update(changed);
    };
    // textEdited comes only from the user's typing, not from setText, so filling the field in
    // updateRow does not write back to the model. A table name shown as its theme name therefore
    // stays stored until the user types; then the whole text of the field replaces it.
    connect(symbolName, &QLineEdit::textEdited, this, [edit](const QString &text) {
        edit([&](ToolbarItem &button) { button.symbolName = text.toStdString(); });
    });
    connect(tooltip, &QLineEdit::textEdited, this, [edit](const QString &text) {
        edit([&](ToolbarItem &button) { button.tooltip = text.toStdString(); });
    });
    // Removing takes out every button with this identifier, whereas an edit changes only the
    // first.
    connect(remove, &QToolButton::clicked, this, [this, id] { toolbar_.remove(id); });
    return row;
}

// Writes a button's present values into its existing row. It serves new rows, changed items and
// palette changes alike, so it sets everything that depends on the item or on the colours.
void ToolbarSettings::updateRow(QWidget *row, const ToolbarItem &item)
{
    const QColor tint = palette().color(QPalette::WindowText);
    const QString symbolName = QString::fromStdString(item.symbolName);
    RowDragList::part<QLabel>(row, "symbol")
        ->setPixmap(SymbolIcons::tinted(symbolName, QSize(16, 16), devicePixelRatioF(), tint));
    auto *label = RowDragList::part<ElidedLabel>(row, "label");
    const QString action = ToolbarModel::actionLabel(item.action);
    label->setFullText(action);
    label->setToolTip(ToolbarButtons::plainToolTip(action));
    // The field speaks the desktop's icon names: a stored name of the symbol table shows as the theme's
    // name it stands for, except while the user types in the field.
    auto *symbolField = RowDragList::part<QLineEdit>(row, "symbolName");
    // Each keystroke comes back here through the model's signal. Without the focus check, a
    // half-typed name that happens to be in the symbol table would be swapped for its theme name
    // under the cursor.
    RowDragList::setFieldText(symbolField, symbolField->hasFocus() ? symbolName : themeName(symbolName));
    RowDragList::setFieldText(RowDragList::part<QLineEdit>(row, "tooltip"),
                              QString::fromStdString(item.tooltip));
    auto *remove = RowDragList::part<QToolButton>(row, "remove");
    remove->setIcon(SymbolIcons::tintedIcon(QStringLiteral("minus.circle"),
                                            palette().color(QPalette::ButtonText), devicePixelRatioF()));
    const QString removeLabel = tr("Remove ") + QString::fromStdString(item.tooltip);
    // The button shows only an icon, so this name is what a screen reader has to tell one row's
    // button from another's.
    remove->setAccessibleName(removeLabel);
    remove->setToolTip(ToolbarButtons::plainToolTip(removeLabel));
}

} // namespace corvane
