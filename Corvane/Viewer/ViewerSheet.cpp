/*
 * Presents one ViewerModel as a dialog and turns clicks and keys into calls on it. Control runs
 * one way round: an input calls the model, the model emits changed(field), and follow() copies
 * that field's current value into the widgets, so handlers do not update the display themselves.
 * updateContent() picks the page shown in the stack from the loading state, mode and picture.
 * Widgets are built first, then the signal is connected and the existing state pulled in; the
 * model is started at the first show, and closing stops its find.
 */
#include "Corvane/Viewer/ViewerSheet.h"

#include "Corvane/Viewer/HexLinesView.h"
#include "Corvane/Viewer/ViewerBottomRow.h"
#include "Corvane/Viewer/ViewerParts.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "OnDeviceAssistant/OnDeviceAssistant.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

namespace {

using Mode = ViewerModel::Mode;
using Field = ViewerModel::Field;

constexpr int padding = 16;
using ViewerParts::findRowSpacing;
using ViewerParts::readOnlyText;
using ViewerParts::rowSpacing;

// Changes one role in a copy of the label's own palette, so its other colours stay as they were.
void tint(QLabel &label, const QColor &color)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace

// Decides in three steps: modifiers, then key codes, then the typed character. It touches no
// state, and an empty result means the key belongs to the focused widget, as Ctrl+C does for
// copying a selection.
std::optional<ViewerSheet::KeyAction> ViewerSheet::keyAction(int key, Qt::KeyboardModifiers modifiers,
                                                             const QString &text)
{
    // Other modifier bits, such as the one marking the numeric keypad, are dropped here; otherwise
    // Home or 1 on the keypad would count as a modified key and be ignored.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Exactly Ctrl has to be held: Ctrl+Shift+F falls through to the next test and yields nothing.
    if (held == Qt::ControlModifier)
        return key == Qt::Key_F ? std::optional(KeyAction::focusFind) : std::nullopt;
    if (held != Qt::NoModifier)
        return std::nullopt;
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_PageDown:
        return KeyAction::nextPage;
    case Qt::Key_PageUp:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return KeyAction::previousPage;
    case Qt::Key_Home:
        return KeyAction::goToStart;
    case Qt::Key_End:
        return KeyAction::goToEnd;
    case Qt::Key_F3:
        return KeyAction::findNext;
    case Qt::Key_F7:
        return KeyAction::focusFind;
    default:
        break;
    }
    // Covers a key press that carries the delete character without one of the key codes above.
    if (text == QStringLiteral("\x7f"))
        return KeyAction::previousPage;
    // From here the typed character counts, not the key's position, so these shortcuts follow the
    // keyboard layout.
    if (text == u"1")
        return KeyAction::showText;
    if (text == u"4" || text == u"h")
        return KeyAction::showHex;
    if (text == u"i")
        return KeyAction::showImage;
    if (text == u"n")
        return KeyAction::findNext;
    if (text == u"/")
        return KeyAction::focusFind;
    return std::nullopt;
}

ViewerSheet::ReaderFactory ViewerSheet::onDeviceReader()
{
    // The reader is requested when the factory is called, not here, so opening a sheet creates
    // none.
    return [] { return std::shared_ptr<const ImageTextReader>(OnDeviceAssistant::makeImageTextReader()); };
}

ViewerSheet::ViewerSheet(std::shared_ptr<ViewerModel> model, ReaderFactory makeReader, QWidget *parent)
    : QDialog(parent), model_(std::move(model)), makeReader_(std::move(makeReader))
{
    // From here on model_ is used: the parameter was moved from and is empty.
    setFixedSize(fixedSize);
    setWindowTitle(model_->name());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(rowSpacing);
    column->addWidget(makeTitleRow());
    column->addWidget(makeFindRow());

    note_ = PromptParts::label({}, PromptParts::TextStyle::caption);
    tint(*note_, PromptParts::warningColor);
    note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(note_);
    searchNote_ = PromptParts::label({}, PromptParts::TextStyle::caption, PromptParts::Tone::secondary);
    column->addWidget(searchNote_);

    column->addWidget(PromptParts::divider());
    column->addWidget(makeContent(), 1);
    column->addWidget(PromptParts::divider());
    column->addWidget(makeBottomRow());

    // Connected after the widgets exist, because follow() dereferences them. Values the model
    // already holds send no signal, so they are pulled in once below. updateMode() also accounts
    // for isLoading, and Field::window refreshes the bottom row, which covers offset, totalBytes
    // and isRecognizing.
    connect(model_.get(), &ViewerModel::changed, this, &ViewerSheet::follow);
    updateMode();
    for (const Field field : {Field::text, Field::window, Field::note, Field::searchNote, Field::searchTerm,
                              Field::encoding, Field::image, Field::recognizedText})
        follow(field);
}

ViewerSheet::~ViewerSheet() = default;

// -- Building --

QWidget *ViewerSheet::makeTitleRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(findRowSpacing);

    name_ = new ElidedLabel(Qt::ElideMiddle);
    name_->setFont(PromptParts::font(PromptParts::TextStyle::headline));
    name_->setFullText(model_->name());
    // The Ignored policy keeps a long name from claiming its full width; the label takes what the
    // other controls leave and elides the middle.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name_, 1, Qt::AlignVCenter);

    auto *viewLabel = PromptParts::label(tr("View"), PromptParts::TextStyle::body,
                                         PromptParts::Tone::secondary, PromptParts::Wrap::no);
    layout->addWidget(viewLabel, 0, Qt::AlignVCenter);
    modeSwitch_ = new QWidget;
    modeSwitch_->setAccessibleName(tr("View"));
    auto *segments = new QHBoxLayout(modeSwitch_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(true);
    const std::array<std::pair<Mode, QString>, 3> choices{
        {{Mode::text, tr("Text")}, {Mode::hex, tr("Hex")}, {Mode::image, tr("Image")}}};
    for (const auto &[mode, title] : choices) {
        QPushButton *segment = PromptParts::button(title);
        segment->setCheckable(true);
        // Focus by Tab alone means that a click on a segment leaves the keyboard in the content,
        // where the paging keys work.
        segment->setFocusPolicy(Qt::TabFocus);
        segments->addWidget(segment, 1);
        // The button's id is the mode's enum value; modeButton() and the click handler below both
        // convert on that basis.
        modes_->addButton(segment, static_cast<int>(mode));
    }
    // For other files the segment is hidden rather than left out, so modeButton() still finds a
    // button for each mode; the model would refuse the picture mode anyway.
    modeButton(Mode::image)->setVisible(model_->isImage());
    modeSwitch_->setFixedWidth(model_->isImage() ? wideSwitchWidth : narrowSwitchWidth);
    // idClicked comes from clicks, not from setChecked(), so updateMode() can check a button
    // without calling the model again.
    connect(modes_, &QButtonGroup::idClicked, this,
            [this](int id) { model_->setMode(static_cast<Mode>(id)); });
    layout->addWidget(modeSwitch_, 0, Qt::AlignVCenter);

    encodingGroup_ = new QWidget;
    auto *encoding = new QHBoxLayout(encodingGroup_);
    encoding->setContentsMargins(findRowSpacing, 0, 0, 0);
    encoding->setSpacing(findRowSpacing);
    auto *encodingLabel = PromptParts::label(tr("Encoding"), PromptParts::TextStyle::body,
                                             PromptParts::Tone::secondary, PromptParts::Wrap::no);
    encoding->addWidget(encodingLabel);
    encodingMenu_ = new QComboBox;
    encodingMenu_->setAccessibleName(tr("Encoding"));
    encodingMenu_->setFixedWidth(encodingWidth);
    encodingMenu_->setFocusPolicy(Qt::TabFocus);
    // Menu positions equal positions in encodings. The handler below and follow() both rely on
    // that, so nothing may be inserted or sorted here alone.
    for (const EncodingChoice &choice : encodings)
        encodingMenu_->addItem(tr(choice.title));
    encodingLabel->setBuddy(encodingMenu_);
    // activated reports the user's choice, even of the entry already selected, and stays silent
    // when follow() sets the index; currentIndexChanged would send that change back to the model.
    connect(encodingMenu_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(encodings.size()))
            model_->setEncoding(encodings[static_cast<std::size_t>(index)].encoding);
    });
    encoding->addWidget(encodingMenu_);
    layout->addWidget(encodingGroup_, 0, Qt::AlignVCenter);
    return row;
}

QWidget *ViewerSheet::makeFindRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(findRowSpacing);
    findField_ = new QLineEdit;
    findField_->setAccessibleName(tr("Find"));
    findField_->setPlaceholderText(tr("Find in this file"));
    findField_->setClearButtonEnabled(false);
    // textEdited is not sent for setText(), so a term written by follow() does not return to the
    // model.
    connect(findField_, &QLineEdit::textEdited, this,
            [this](const QString &text) { model_->setSearchTerm(text); });
    connect(findField_, &QLineEdit::returnPressed, this, [this] { model_->findNext(); });
    layout->addWidget(findField_, 1);
    findNext_ = PromptParts::button(tr("Find Next"));
    connect(findNext_, &QPushButton::clicked, this, [this] { model_->findNext(); });
    layout->addWidget(findNext_);
    return row;
}

QWidget *ViewerSheet::makeContent()
{
    content_ = new QStackedWidget;

    loadingPage_ = new QWidget;
    // Able to hold the focus, so that the keyboard can stay in the content while a window loads.
    loadingPage_->setFocusPolicy(Qt::StrongFocus);
    auto *loading = new QVBoxLayout(loadingPage_);
    loading->addStretch(1);
    loadingIndicator_ = new BusyIndicator;
    loading->addWidget(loadingIndicator_, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    content_->addWidget(loadingPage_);

    textView_ = readOnlyText(PromptParts::TextStyle::callout);
    content_->addWidget(textView_);

    hexView_ = new HexLinesView;
    content_->addWidget(hexView_);

    picturePage_ = new ViewerPicturePage(model_->name());
    content_->addWidget(picturePage_);

    // The filter goes on the widgets that can hold the focus, hence the picture's scroll area and
    // text view rather than their page. The find field is left out: there "n" or "/" is text to
    // type.
    for (QWidget *widget : {loadingPage_, static_cast<QWidget *>(textView_), static_cast<QWidget *>(hexView_),
                            static_cast<QWidget *>(picturePage_->pictureArea()),
                            static_cast<QWidget *>(picturePage_->recognizedView())})
        takeKeysOf(widget);
    return content_;
}

QWidget *ViewerSheet::makeBottomRow()
{
    bottomRow_ = new ViewerBottomRow;
    // A reader is obtained for each click and handed to the model, which shares its ownership for
    // the reading.
    connect(bottomRow_->recognizeButton(), &QPushButton::clicked, this,
            [this] { model_->recognizeText(makeReader_()); });
    // The paging buttons go through perform() like the keys, so the End button also scrolls to the
    // last line.
    connect(bottomRow_->startButton(), &QPushButton::clicked, this,
            [this] { perform(KeyAction::goToStart); });
    connect(bottomRow_->backButton(), &QPushButton::clicked, this,
            [this] { perform(KeyAction::previousPage); });
    connect(bottomRow_->forwardButton(), &QPushButton::clicked, this,
            [this] { perform(KeyAction::nextPage); });
    connect(bottomRow_->endButton(), &QPushButton::clicked, this, [this] { perform(KeyAction::goToEnd); });
    // reject() leads to done(), which stops a running find.
    connect(bottomRow_->closeButton(), &QPushButton::clicked, this, &QDialog::reject);
    return bottomRow_;
}

QAbstractButton *ViewerSheet::modeButton(ViewerModel::Mode mode) const
{
    return modes_->button(static_cast<int>(mode));
}

// -- Keys and focus --

void ViewerSheet::takeKeysOf(QWidget *widget)
{
    widget->installEventFilter(this);
}

bool ViewerSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The type test comes first because most events are not key presses; the isWidgetType() test
    // makes the cast valid.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        content_->isAncestorOf(static_cast<QWidget *>(watched))) {
        const auto *press = static_cast<QKeyEvent *>(event);
        // Returning true keeps the press from the view: Page Down moves the model by a window
        // instead of scrolling the text. Keys without an action, such as the arrows, reach the
        // view and scroll it.
        if (const auto action = keyAction(press->key(), press->modifiers(), press->text())) {
            perform(*action);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ViewerSheet::perform(KeyAction action)
{
    // The futures returned by the model are dropped, as results arrive through changed(). Going to
    // the end is the exception, since its scrolling has to wait until the window has been applied.
    switch (action) {
    case KeyAction::nextPage:
        model_->nextPage();
        break;
    case KeyAction::previousPage:
        model_->previousPage();
        break;
    case KeyAction::goToStart:
        model_->goToStart();
        break;
    case KeyAction::goToEnd:
        // The last window is read from its start; what the key promises is the file's last line.
        model_->goToEnd().then(this, [this] { showWindowEnd(); });
        break;
    case KeyAction::findNext:
        model_->findNext();
        break;
    case KeyAction::focusFind:
        focusFind();
        break;
    case KeyAction::showText:
        model_->setMode(Mode::text);
        break;
    case KeyAction::showHex:
        model_->setMode(Mode::hex);
        break;
    case KeyAction::showImage:
        model_->setMode(Mode::image);
        break;
    }
}

ViewerSheet::Focus ViewerSheet::focus() const
{
    const QWidget *widget = focusWidget();
    // focusWidget() also names the child that would get the focus when the window becomes active,
    // so hasFocus() is needed to know that it has the keyboard now.
    if (widget == nullptr || !widget->hasFocus())
        return Focus::other;
    if (widget == findField_)
        return Focus::find;
    return content_->isAncestorOf(widget) ? Focus::content : Focus::other;
}

QWidget *ViewerSheet::contentFocusWidget() const
{
    QWidget *page = content_->currentWidget();
    // The picture page is a plain container; its scroll area has the focus policy and the key
    // filter, so that is what must receive the focus.
    return page == picturePage_ ? picturePage_->pictureArea() : page;
}

void ViewerSheet::focusContent()
{
    contentFocusWidget()->setFocus(Qt::OtherFocusReason);
}

void ViewerSheet::focusFind()
{
    findField_->setFocus(Qt::ShortcutFocusReason);
}

void ViewerSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the focus timers and the model's start belong to the
    // first time.
    if (started_)
        return;
    started_ = true;
    focusContent();
    // The content takes the keyboard back a few times while the sheet settles, also from the find field.
    pendingRefocuses_ = static_cast<int>(refocusTimes.size());
    for (const int after : refocusTimes)
        QTimer::singleShot(after, this, [this] {
            // The sheet is the timer's context object, so a timer still due when the sheet is
            // destroyed does not fire.
            --pendingRefocuses_;
            if (focus() != Focus::content)
                focusContent();
        });
    model_->start();
}

void ViewerSheet::done(int result)
{
    // accept(), reject() and closing the window all pass through done(), so this one call covers
    // every way of closing the dialog.
    model_->stopFind();
    QDialog::done(result);
}

// -- Following the model --

void ViewerSheet::follow(ViewerModel::Field field)
{
    // Each case reads the model's present value instead of a value sent along, so handling the
    // same field twice does no harm. There is no default, which lets the compiler warn when a new
    // Field is not handled.
    switch (field) {
    case Field::mode:
        updateMode();
        break;
    case Field::encoding: {
        // The position found in encodings is the menu index: the third entry gives 2.
        const auto found = std::ranges::find(encodings, model_->encoding(), &EncodingChoice::encoding);
        encodingMenu_->setCurrentIndex(static_cast<int>(found - encodings.begin()));
        break;
    }
    case Field::window:
        hexView_->lines()->show(model_->hexLines());
        // Without this a new window would open at the previous one's scroll position. The text
        // view needs no such step, because setPlainText() starts again at the top.
        hexView_->scrollToTop();
        bottomRow_->follow(*model_);
        break;
    case Field::text:
        textView_->setPlainText(model_->text());
        break;
    case Field::isLoading:
        updateContent();
        break;
    case Field::note:
        // A hidden label takes no room in the column, so the content grows into its place.
        note_->setVisible(model_->note().has_value());
        note_->setText(model_->note().value_or(QString()));
        break;
    case Field::searchNote:
        searchNote_->setVisible(model_->finding().note.has_value());
        searchNote_->setText(model_->finding().note.value_or(QString()));
        break;
    case Field::searchTerm:
        // While the user types, the term returning from the model equals the field's text. Setting
        // it again would throw the cursor to the end in the middle of an edit, so only a different
        // term is written.
        if (findField_->text() != model_->finding().term)
            findField_->setText(model_->finding().term);
        findNext_->setEnabled(!model_->finding().term.isEmpty());
        break;
    case Field::image:
        picturePage_->showPicture(model_->picture().image);
        updateContent();
        break;
    case Field::recognizedText:
        picturePage_->showRecognizedText(model_->picture().recognizedText.value_or(QString()));
        // The panel below the picture appears or goes with this text, and updateContent() decides
        // that.
        updateContent();
        break;
    case Field::isRecognizing:
    case Field::offset:
    case Field::totalBytes:
        bottomRow_->follow(*model_);
        break;
    // The sheet displays nothing that depends on the last match alone.
    case Field::lastHit:
        break;
    }
}

void ViewerSheet::showWindowEnd()
{
    // Both views are moved, whichever is showing, so a later switch between text and hex also
    // finds the end of the window. The scroll bar is set after the cursor, as moving the cursor
    // scrolls the view too.
    textView_->moveCursor(QTextCursor::End);
    textView_->verticalScrollBar()->setValue(textView_->verticalScrollBar()->maximum());
    hexView_->scrollToBottom();
}

void ViewerSheet::updateMode()
{
    // The group is exclusive, so checking this button unchecks the previous one.
    if (QAbstractButton *button = modeButton(model_->mode()))
        button->setChecked(true);
    // The encoding affects the text rendering, so its menu is offered in text mode alone.
    encodingGroup_->setVisible(model_->mode() == Mode::text);
    updateContent();
}

void ViewerSheet::updateContent()
{
    const ViewerModel &model = *model_;
    const bool showsPicture = model.mode() == Mode::image && model.picture().image.has_value();
    // The text view is the fallback, and loading outranks everything else. In picture mode with
    // nothing loading and no picture held, neither the picture nor the hex test applies, so the
    // text view shows.
    QWidget *page = textView_;
    if (model.isLoading())
        page = loadingPage_;
    else if (showsPicture)
        page = picturePage_;
    else if (model.mode() == Mode::hex)
        page = hexView_;
    // Tied to the page as well as the text: in hex mode the panel stays hidden even though
    // recognised text is held.
    picturePage_->recognizedPanel()->setVisible(showsPicture && model.picture().recognizedText.has_value());
    // When the page stays the same the focus is left alone, so repeated updates do not disturb it.
    if (content_->currentWidget() != page) {
        // The keyboard stays in the content while its page changes (a page that hides passes it on).
        const bool inContent = focus() == Focus::content;
        content_->setCurrentWidget(page);
        if (inContent)
            focusContent();
    }
    // Runs even when the page did not change, since the mode or loading state behind this call may
    // have.
    bottomRow_->follow(*model_);
}

} // namespace corvane
