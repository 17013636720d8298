#include "Corvane/Viewer/ViewerSheet.h"

#include "Corvane/Viewer/HexLinesView.h"
#include "Corvane/Widgets/BusyIndicator.h"
#include "Corvane/Widgets/ElidedLabel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "OnDeviceAssistant/OnDeviceAssistant.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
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
#include <cmath>

namespace corvane {

namespace {

using Mode = ViewerModel::Mode;
using Field = ViewerModel::Field;

constexpr int padding = 16;
constexpr int rowSpacing = 10;
constexpr int findRowSpacing = 8;

void tint(QLabel &label, const QColor &color)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

QPlainTextEdit *readOnlyText(PromptParts::TextStyle style)
{
    auto *view = new QPlainTextEdit;
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFont(PromptParts::monospacedFont(style));
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->document()->setDocumentMargin(4);
    return view;
}

} // namespace

std::optional<ViewerSheet::KeyAction> ViewerSheet::keyAction(int key, Qt::KeyboardModifiers modifiers,
                                                             const QString &text)
{
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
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
    if (text == QStringLiteral("\x7f"))
        return KeyAction::previousPage;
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
    return [] { return std::shared_ptr<const ImageTextReader>(OnDeviceAssistant::makeImageTextReader()); };
}

ViewerSheet::ViewerSheet(std::shared_ptr<ViewerModel> model, ReaderFactory makeReader, QWidget *parent)
    : QDialog(parent), model_(std::move(model)), makeReader_(std::move(makeReader))
{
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
        segment->setFocusPolicy(Qt::TabFocus);
        segments->addWidget(segment, 1);
        modes_->addButton(segment, static_cast<int>(mode));
    }
    modeButton(Mode::image)->setVisible(model_->isImage());
    modeSwitch_->setFixedWidth(model_->isImage() ? wideSwitchWidth : narrowSwitchWidth);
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
    for (const EncodingChoice &choice : encodings)
        encodingMenu_->addItem(tr(choice.title));
    encodingLabel->setBuddy(encodingMenu_);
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

    picturePage_ = new QWidget;
    auto *pictureColumn = new QVBoxLayout(picturePage_);
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->setSpacing(rowSpacing);
    pictureArea_ = new QScrollArea;
    pictureArea_->setFrameShape(QFrame::NoFrame);
    pictureArea_->setFocusPolicy(Qt::StrongFocus);
    pictureArea_->setWidgetResizable(true);
    pictureArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pictureArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *pictureHolder = new QWidget;
    auto *centred = new QVBoxLayout(pictureHolder);
    centred->setContentsMargins(0, 0, 0, 0);
    picture_ = new QLabel;
    picture_->setAccessibleName(model_->name());
    centred->addWidget(picture_, 0, Qt::AlignHCenter | Qt::AlignTop);
    pictureArea_->setWidget(pictureHolder);
    pictureArea_->viewport()->installEventFilter(this);
    pictureColumn->addWidget(pictureArea_, 1);

    recognizedPanel_ = new QWidget;
    auto *panel = new QVBoxLayout(recognizedPanel_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(rowSpacing);
    panel->addWidget(PromptParts::divider());
    auto *recognizedRow = new QHBoxLayout;
    recognizedRow->setSpacing(findRowSpacing);
    recognizedView_ = readOnlyText(PromptParts::TextStyle::callout);
    recognizedView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    recognizedView_->setFixedHeight(recognizedTextHeight);
    recognizedView_->setAccessibleName(tr("Text in the picture"));
    recognizedRow->addWidget(recognizedView_, 1, Qt::AlignTop);
    copy_ = PromptParts::button(tr("Copy"));
    connect(copy_, &QPushButton::clicked, this, [this] {
        if (const auto &text = model_->picture().recognizedText)
            QGuiApplication::clipboard()->setText(*text);
    });
    recognizedRow->addWidget(copy_, 0, Qt::AlignTop);
    panel->addLayout(recognizedRow);
    pictureColumn->addWidget(recognizedPanel_);
    content_->addWidget(picturePage_);

    for (QWidget *widget : {loadingPage_, static_cast<QWidget *>(textView_), static_cast<QWidget *>(hexView_),
                            static_cast<QWidget *>(pictureArea_), static_cast<QWidget *>(recognizedView_)})
        takeKeysOf(widget);
    return content_;
}

QWidget *ViewerSheet::makeBottomRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(findRowSpacing);
    position_ = PromptParts::label({}, PromptParts::TextStyle::caption, PromptParts::Tone::secondary,
                                   PromptParts::Wrap::no);
    layout->addWidget(position_);
    recognize_ = PromptParts::button(tr("Recognize Text"));
    recognize_->setToolTip(tr("Reads the text in this picture on this computer."));
    connect(recognize_, &QPushButton::clicked, this, [this] { model_->recognizeText(makeReader_()); });
    layout->addWidget(recognize_);
    recognizing_ = new BusyIndicator;
    recognizing_->setFixedSize(16, 16);
    layout->addWidget(recognizing_);
    layout->addStretch(1);

    start_ = PromptParts::button(tr("Start"));
    back_ = PromptParts::button(tr("Back"));
    forward_ = PromptParts::button(tr("Forward"));
    end_ = PromptParts::button(tr("End"));
    close_ = PromptParts::button(tr("Close"));
    connect(start_, &QPushButton::clicked, this, [this] { perform(KeyAction::goToStart); });
    connect(back_, &QPushButton::clicked, this, [this] { perform(KeyAction::previousPage); });
    connect(forward_, &QPushButton::clicked, this, [this] { perform(KeyAction::nextPage); });
    connect(end_, &QPushButton::clicked, this, [this] { perform(KeyAction::goToEnd); });
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton *button : {start_, back_, forward_, end_, close_})
        layout->addWidget(button);
    return row;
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
    if (watched == pictureArea_->viewport() && event->type() == QEvent::Resize) {
        fitPicture();
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        content_->isAncestorOf(static_cast<QWidget *>(watched))) {
        const auto *press = static_cast<QKeyEvent *>(event);
        if (const auto action = keyAction(press->key(), press->modifiers(), press->text())) {
            perform(*action);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ViewerSheet::perform(KeyAction action)
{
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
    if (widget == nullptr || !widget->hasFocus())
        return Focus::other;
    if (widget == findField_)
        return Focus::find;
    return content_->isAncestorOf(widget) ? Focus::content : Focus::other;
}

QWidget *ViewerSheet::contentFocusWidget() const
{
    QWidget *page = content_->currentWidget();
    return page == picturePage_ ? pictureArea_ : page;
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
    if (started_)
        return;
    started_ = true;
    focusContent();
    // The content takes the keyboard back a few times while the sheet settles, also from the find field.
    pendingRefocuses_ = static_cast<int>(refocusTimes.size());
    for (const int after : refocusTimes)
        QTimer::singleShot(after, this, [this] {
            --pendingRefocuses_;
            if (focus() != Focus::content)
                focusContent();
        });
    model_->start();
}

void ViewerSheet::done(int result)
{
    model_->stopFind();
    QDialog::done(result);
}

// -- Following the model --

void ViewerSheet::follow(ViewerModel::Field field)
{
    switch (field) {
    case Field::mode:
        updateMode();
        break;
    case Field::encoding: {
        const auto found = std::ranges::find(encodings, model_->encoding(), &EncodingChoice::encoding);
        encodingMenu_->setCurrentIndex(static_cast<int>(found - encodings.begin()));
        break;
    }
    case Field::window:
        hexView_->lines()->show(model_->hexLines());
        hexView_->scrollToTop();
        updateButtons();
        break;
    case Field::text:
        textView_->setPlainText(model_->text());
        break;
    case Field::isLoading:
        updateContent();
        break;
    case Field::note:
        note_->setVisible(model_->note().has_value());
        note_->setText(model_->note().value_or(QString()));
        break;
    case Field::searchNote:
        searchNote_->setVisible(model_->finding().note.has_value());
        searchNote_->setText(model_->finding().note.value_or(QString()));
        break;
    case Field::searchTerm:
        if (findField_->text() != model_->finding().term)
            findField_->setText(model_->finding().term);
        findNext_->setEnabled(!model_->finding().term.isEmpty());
        break;
    case Field::image:
        updatePicture();
        updateContent();
        break;
    case Field::recognizedText:
        recognizedView_->setPlainText(model_->picture().recognizedText.value_or(QString()));
        updateContent();
        break;
    case Field::isRecognizing:
    case Field::offset:
    case Field::totalBytes:
        updateButtons();
        break;
    case Field::lastHit:
        break;
    }
}

void ViewerSheet::showWindowEnd()
{
    textView_->moveCursor(QTextCursor::End);
    textView_->verticalScrollBar()->setValue(textView_->verticalScrollBar()->maximum());
    hexView_->scrollToBottom();
}

void ViewerSheet::updateMode()
{
    if (QAbstractButton *button = modeButton(model_->mode()))
        button->setChecked(true);
    encodingGroup_->setVisible(model_->mode() == Mode::text);
    updateContent();
}

void ViewerSheet::updateContent()
{
    const ViewerModel &model = *model_;
    const bool showsPicture = model.mode() == Mode::image && model.picture().image.has_value();
    QWidget *page = textView_;
    if (model.isLoading())
        page = loadingPage_;
    else if (showsPicture)
        page = picturePage_;
    else if (model.mode() == Mode::hex)
        page = hexView_;
    recognizedPanel_->setVisible(showsPicture && model.picture().recognizedText.has_value());
    if (content_->currentWidget() != page) {
        // The keyboard stays in the content while its page changes (a page that hides passes it on).
        const bool inContent = focus() == Focus::content;
        content_->setCurrentWidget(page);
        if (inContent)
            focusContent();
    }
    updateButtons();
}

void ViewerSheet::updatePicture()
{
    fitPicture();
}

void ViewerSheet::fitPicture()
{
    const auto &image = model_->picture().image;
    if (!image || image->isNull()) {
        picture_->clear();
        return;
    }
    // The scroll bar's width is always kept free, so that the fitted width does not depend on whether the
    // bar shows (which it does because of that width).
    const int room = pictureArea_->width() - pictureArea_->verticalScrollBar()->sizeHint().width();
    const int width = std::max(1, std::min({image->width(), maxPictureWidth, room}));
    const QSize shown(width, std::max(1, static_cast<int>(std::lround(static_cast<double>(image->height()) *
                                                                      width / image->width()))));
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap =
        QPixmap::fromImage(image->scaled(shown * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    picture_->setPixmap(pixmap);
    picture_->setFixedSize(shown);
}

void ViewerSheet::updateButtons()
{
    const ViewerModel &model = *model_;
    const bool showsPicture = model.mode() == Mode::image && model.picture().image.has_value();
    position_->setText(model.positionText());
    recognize_->setVisible(showsPicture);
    recognize_->setEnabled(!model.picture().isRecognizing);
    recognizing_->setVisible(showsPicture && model.picture().isRecognizing);
    start_->setEnabled(model.offset() != 0);
    back_->setEnabled(model.offset() != 0);
    forward_->setEnabled(model.canGoForward());
    end_->setEnabled(model.totalBytes().has_value());
}

} // namespace corvane
