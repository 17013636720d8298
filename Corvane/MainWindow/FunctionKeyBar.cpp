/*
 * Draws the row of function-key buttons and keeps their enabled state in line with the focused
 * pane. One table gives each button its key, caption and title; the constructor walks it once, and
 * commandOf() ties each key to a registry command, for clicks and for the enabled state alike. A
 * change of side or tab leads to followFocusedPane(), which moves the single pane connection and
 * then runs updateEnabled(). The buttons measure and paint themselves, and sizeHint() and
 * paintEvent() must keep to the same arithmetic.
 */
#include "Corvane/MainWindow/FunctionKeyBar.h"

#include "Corvane/Commands/CommandRegistry.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneSides.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Widgets/PromptParts.h"
#include "TransferCore/Commands/KeyBinding.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace corvane {

namespace {

using PromptParts::TextStyle;

// Room around the caption text inside its fill, and between the caption and the title.
constexpr int captionPadX = 3;
constexpr int captionPadY = 1;
constexpr int captionRadius = 3;
constexpr int labelSpacing = 4;

// One row of the table. The title is only marked for translation here and is translated when the
// bar is made. Each Key needs exactly one row: its button is stored under the key's value, and
// updateEnabled() uses all seven without a null test.
struct KeyButton {
    FunctionKeyBar::Key key;
    const char *keyName;
    KeyModifiers modifiers;
    const char *title;
};

// The captions are the keys' display texts ("F3", "Alt+F4").
const std::array<KeyButton, FunctionKeyBar::keyCount> keyButtons{{
    {FunctionKeyBar::Key::view, "f3", {}, QT_TRANSLATE_NOOP("FunctionKeyBar", "View")},
    {FunctionKeyBar::Key::edit, "f4", {}, QT_TRANSLATE_NOOP("FunctionKeyBar", "Edit")},
    {FunctionKeyBar::Key::copy, "f5", {}, QT_TRANSLATE_NOOP("FunctionKeyBar", "Copy")},
    {FunctionKeyBar::Key::move, "f6", {}, QT_TRANSLATE_NOOP("FunctionKeyBar", "Move")},
    {FunctionKeyBar::Key::newFolder, "f7", {}, QT_TRANSLATE_NOOP("FunctionKeyBar", "New Folder")},
    {FunctionKeyBar::Key::remove, "f8", {}, QT_TRANSLATE_NOOP("FunctionKeyBar", "Delete")},
    {FunctionKeyBar::Key::quit, "f4", {KeyModifier::option}, QT_TRANSLATE_NOOP("FunctionKeyBar", "Quit")},
}};

} // namespace

FunctionKeyButton::FunctionKeyButton(QString caption, QString title, QWidget *parent)
    : QAbstractButton(parent), caption_(std::move(caption)), title_(std::move(title))
{
    setText(title_);
    // Neither a click nor Tab gives the button the keyboard, so it stays where the user was
    // working.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(title_ + QStringLiteral(", ") + caption_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont FunctionKeyButton::captionFont() const
{
    QFont font = PromptParts::monospacedFont(TextStyle::caption);
    font.setPointSizeF(font.pointSizeF() * 0.9); // the smallest caption style
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont FunctionKeyButton::titleFont() const
{
    return PromptParts::font(TextStyle::caption);
}

// Caption box, gap, title. With a caption text 14 wide and 10 high and a title 30 wide and 13
// high, the box is 14 + 6 = 20 wide, the whole 20 + 4 + 30 = 54, and the height is the larger of
// 10 + 2 and 13, so 13.
QSize FunctionKeyButton::sizeHint() const
{
    const QFontMetrics captionMetrics(captionFont());
    const QFontMetrics titleMetrics(titleFont());
    const int captionWidth = captionMetrics.horizontalAdvance(caption_) + 2 * captionPadX;
    const int height = std::max(captionMetrics.height() + 2 * captionPadY, titleMetrics.height());
    return {captionWidth + labelSpacing + titleMetrics.horizontalAdvance(title_), height};
}

void FunctionKeyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The Active group is named outright, so the button looks the same while its window is
    // inactive.
    QColor ink = palette().color(QPalette::Active, QPalette::WindowText);
    if (!isEnabled())
        ink.setAlphaF(0.35); // the tertiary level of the text colour
    else if (isDown())
        ink.setAlphaF(0.6);

    const QFontMetrics captionMetrics(captionFont());
    const QFontMetrics titleMetrics(titleFont());
    const int captionWidth = captionMetrics.horizontalAdvance(caption_) + 2 * captionPadX;
    const int captionHeight = captionMetrics.height() + 2 * captionPadY;
    // Centred in the height and set in by half a pixel, which is why width and height lose 1. With
    // the sizes traced at sizeHint(), y is (13 - 12) / 2 + 0.5 = 1 and the box is 19 by 11.
    const QRectF fill(0.5, (height() - captionHeight) / 2.0 + 0.5, captionWidth - 1, captionHeight - 1);
    QColor fillColor = palette().color(QPalette::Active, QPalette::WindowText);
    fillColor.setAlphaF(0.08); // the quaternary fill
    QPainterPath rounded;
    rounded.addRoundedRect(fill, captionRadius, captionRadius);
    painter.fillPath(rounded, fillColor);

    painter.setPen(ink);
    painter.setFont(captionFont());
    painter.drawText(QRect(0, 0, captionWidth, height()), Qt::AlignCenter, caption_);
    painter.setFont(titleFont());
    painter.drawText(QRect(captionWidth + labelSpacing, 0, width() - captionWidth - labelSpacing, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title_);
}

void FunctionKeyButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // Both fonts are worked out anew on each call, so there is nothing to clear; the layout only
    // has to ask sizeHint() again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        updateGeometry();
}

FunctionKeyBar::FunctionKeyBar(PaneSides &sides, CommandRegistry &commands, QWidget *parent)
    : QWidget(parent), sides_(sides), commands_(commands)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    for (const KeyButton &made : keyButtons) {
        const KeyBinding key{made.keyName, made.modifiers};
        auto *button = new FunctionKeyButton(QString::fromStdString(key.displayText()),
                                             QCoreApplication::translate("FunctionKeyBar", made.title), this);
        buttons_[static_cast<std::size_t>(made.key)] = button;
        row->addWidget(button, 0, Qt::AlignVCenter);
        connect(button, &QAbstractButton::clicked, this,
                [this, command = commandOf(made.key)] { commands_.perform(command); });
    }
    row->addStretch(1);

    connect(&sides_, &PaneSides::changed, this, [this](PaneSides::Field field) {
        if (field == PaneSides::Field::focusedPaneIsLeft)
            followFocusedPane();
    });
    for (PaneTabsModel *side : {&sides_.left(), &sides_.right()})
        connect(side, &PaneTabsModel::changed, this, &FunctionKeyBar::followFocusedPane);
    // Needs all the buttons in place, as updateEnabled() reaches into buttons_.
    followFocusedPane();
}

AppCommand FunctionKeyBar::commandOf(Key key)
{
    switch (key) {
    case Key::view:
        return AppCommand::view;
    case Key::edit:
        return AppCommand::edit;
    case Key::copy:
        return AppCommand::copy;
    case Key::move:
        return AppCommand::move;
    case Key::newFolder:
        return AppCommand::newFolder;
    case Key::remove:
        return AppCommand::remove;
    case Key::quit:
        return AppCommand::quit;
    }
    // Reached only by a value outside the enum; every named key returns above.
    return AppCommand::quit;
}

void FunctionKeyBar::followFocusedPane()
{
    // Without this, each tab change would add one more connection, and a pane left behind would go
    // on calling updateEnabled().
    disconnect(paneConnection_);
    // Marks, cursor, listing, filter and server all change the targets: every change is looked at.
    paneConnection_ =
        connect(&sides_.focusedPane(), &PaneModel::changed, this, &FunctionKeyBar::updateEnabled);
    updateEnabled();
}

void FunctionKeyBar::updateEnabled()
{
    const PaneModel &pane = sides_.focusedPane();
    const bool any = pane.selection().hasTargets();
    const bool single = pane.selection().hasSingleTarget();
    // The pane gives one half of the answer, the registry the other. With two marked files `any`
    // is true and `single` false, so View and Edit go off while Copy, Move and Delete follow the
    // registry.
    const auto enable = [this](Key key, bool forPane) {
        button(key)->setEnabled(forPane && commands_.isEnabled(commandOf(key)));
    };
    enable(Key::view, single);
    // A file of a saved server is edited through a fetched copy, as the key does.
    enable(Key::edit, single && (!pane.isRemote() || pane.profile()));
    enable(Key::copy, any);
    enable(Key::move, any);
    enable(Key::newFolder, true);
    enable(Key::remove, any);
    enable(Key::quit, true);
}

} // namespace corvane
