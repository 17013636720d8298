/*
 * Builds the widgets and layouts of question views as small factories that callers put together.
 * Fonts are scaled from the application font, and plain labels, titles and labelled rows all take
 * their text through the same label function. The widgets come back without a parent and belong to
 * the caller until a layout or parent takes them. Buttons start out with no default; it is chosen
 * last, in a pass over the buttons the view already holds.
 */
#include "Corvane/Widgets/PromptParts.h"

#include "Corvane/Widgets/SymbolIcons.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane::PromptParts {

namespace {

// The width a message box's informative text may take before it wraps.
constexpr int informativeWidth = 360;

// Sizes relative to the body text, as the platform's text styles step down from it.
double scale(TextStyle style)
{
    // Steps down from a body of 13: with a 13 point application font a callout is 12 points and a
    // caption 10.
    switch (style) {
    case TextStyle::headline:
    case TextStyle::body:
        return 1.0;
    case TextStyle::callout:
        return 12.0 / 13.0;
    case TextStyle::subheadline:
        return 11.0 / 13.0;
    case TextStyle::caption:
        return 10.0 / 13.0;
    }
    return 1.0;
}

QFont styled(QFont base, TextStyle style)
{
    // A font sized in pixels reports -1 here and keeps its size. The new size comes from the
    // application font, not from the base, so monospaced text matches the labels beside it.
    if (base.pointSizeF() > 0)
        base.setPointSizeF(QApplication::font().pointSizeF() * scale(style));
    if (style == TextStyle::headline)
        base.setBold(true);
    return base;
}

} // namespace

QFont font(TextStyle style)
{
    return styled(QApplication::font(), style);
}

QFont monospacedFont(TextStyle style)
{
    // The system's fixed font may name a family that fontconfig resolves to a font with a few double-width
    // glyphs (Noto Sans Mono is "dual" spaced), which Qt does not count as fixed pitch; asking for fixed
    // pitch keeps the matcher on a font whose columns line up.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setFixedPitch(true);
    fixed.setStyleHint(QFont::TypeWriter);
    return styled(fixed, style);
}

QLabel *label(const QString &text, TextStyle style, Tone tone, Wrap wraps)
{
    auto *result = new QLabel(text);
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(wraps == Wrap::yes);
    result->setFont(font(style));
    if (tone == Tone::secondary) {
        QPalette palette = result->palette();
        palette.setColor(QPalette::WindowText, secondaryColor(palette));
        result->setPalette(palette);
    }
    return result;
}

QWidget *symbolTitle(const QString &symbolName, const QString &title, QColor color)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *text = label(title, TextStyle::headline, Tone::primary, Wrap::no);
    if (color.isValid()) {
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, color);
        text->setPalette(palette);
    } else {
        // No colour was given: the label's own is read back so that the symbol is tinted to match.
        color = text->palette().color(QPalette::WindowText);
    }
    // The symbol is a square as high as one line of the title.
    const int edge = text->fontMetrics().height();
    auto *icon = new QLabel;
    icon->setPixmap(SymbolIcons::tinted(symbolName, QSize(edge, edge), row->devicePixelRatioF(), color));
    layout->addWidget(icon);
    layout->addWidget(text);
    layout->addStretch();
    return row;
}

QPushButton *button(const QString &text)
{
    auto *result = new QPushButton(text);
    // In a dialog a push button is auto-default by itself, and Return could then press it.
    result->setAutoDefault(false);
    result->setDefault(false);
    return result;
}

void makeDefault(QWidget &view, QPushButton &answer)
{
    // The search covers nested children but finds only buttons already placed in the view. Flat
    // ones, such as link buttons, are not made auto-default.
    for (QPushButton *each : view.findChildren<QPushButton *>())
        each->setAutoDefault(!each->isFlat());
    answer.setDefault(true);
    view.setFocusProxy(&answer);
}

void styleDestructive(QAbstractButton &button)
{
    QPalette palette = button.palette();
    // The disabled group is left alone, so a disabled button still looks disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, destructiveColor);
    button.setPalette(palette);
}

QPushButton *linkButton(const QString &text)
{
    QPushButton *result = button(text);
    result->setFlat(true);
    result->setCursor(Qt::PointingHandCursor);
    result->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"
                                         "QPushButton:disabled { color: palette(mid); }"));
    return result;
}

QColor secondaryColor(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QVBoxLayout *column(QWidget &view, int width, int spacing, int margin)
{
    view.setFixedWidth(width);
    auto *layout = new QVBoxLayout(&view);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout *buttonRow(QPushButton *cancel, std::initializer_list<QPushButton *> others)
{
    auto *row = new QHBoxLayout;
    row->addWidget(cancel);
    row->addStretch();
    for (QPushButton *other : others)
        row->addWidget(other);
    return row;
}

QHBoxLayout *labelledRow(const QString &text, QWidget *value)
{
    auto *row = new QHBoxLayout;
    row->addWidget(label(text, TextStyle::body, Tone::secondary, Wrap::no));
    // The value takes the spare width; the label keeps its own.
    row->addWidget(value, 1);
    return row;
}

void setPlainInformativeText(QMessageBox &box, const QString &text)
{
    // Setting the text creates the label that is searched for next by the object name Qt gives it,
    // so the order matters. A text 200 pixels wide then gets a minimum width of 200, one of 900
    // gets 360.
    box.setInformativeText(text);
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        // Left to itself the box wraps a long path into a narrow column; a sentence gets a line's width.
        label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(text), informativeWidth));
    }
}

QFrame *divider(Qt::Orientation orientation)
{
    auto *line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    // A plain frame draws its line in the WindowText colour, so the mid colour is put there.
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
    line->setPalette(palette);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedSize(1, 16);
    return line;
}

} // namespace corvane::PromptParts
