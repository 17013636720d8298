/*
 * Draws a rounded, tinted tag with a server environment's short name, as a widget or straight into
 * a view's own painter. The static functions hold all the measuring and drawing, and the widget
 * passes them its stored environment, so both uses look alike. Text, font and padding are shared
 * between sizeFor and paint, so a change to one must suit the other.
 */
#include "Corvane/Widgets/EnvironmentBadge.h"

#include "Corvane/Widgets/PromptParts.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

namespace corvane {

namespace {

constexpr int horizontalPadding = 4;
constexpr int verticalPadding = 1;
constexpr double cornerRadius = 3.0;

QString translated(const char *text)
{
    // The context is a fixed string, so translations must be filed under "EnvironmentBadge".
    return QCoreApplication::translate("EnvironmentBadge", text);
}

QFont badgeFont()
{
    // The smallest caption type, bold.
    QFont font = PromptParts::font(PromptParts::TextStyle::caption);
    // A font set in pixels reports a point size of -1 and keeps its size; a 12 point caption
    // becomes 11.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 11.0 / 12.0);
    font.setBold(true);
    return font;
}

} // namespace

EnvironmentBadge::EnvironmentBadge(ServerEnvironment environment, QWidget *parent)
    : QWidget(parent), environment_(environment)
{
    setFont(badgeFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(spokenText(environment_));
}

void EnvironmentBadge::setEnvironment(ServerEnvironment environment)
{
    if (environment == environment_)
        return;
    // The width follows the text, so the layout is told to ask for the size hint again, and the
    // spoken name is replaced along with the drawn one.
    environment_ = environment;
    setAccessibleName(spokenText(environment_));
    updateGeometry();
    update();
}

QString EnvironmentBadge::text(ServerEnvironment environment)
{
    switch (environment) {
    case ServerEnvironment::development:
        return translated("DEV");
    case ServerEnvironment::staging:
        return translated("STAGING");
    case ServerEnvironment::production:
        return translated("PROD");
    }
    // Reached only by a value outside the enumerators, which gives an empty text.
    return {};
}

QString EnvironmentBadge::spokenText(ServerEnvironment environment)
{
    switch (environment) {
    case ServerEnvironment::development:
        return translated("development");
    case ServerEnvironment::staging:
        return translated("staging");
    case ServerEnvironment::production:
        return translated("production");
    }
    return {};
}

QColor EnvironmentBadge::fill(ServerEnvironment environment, const QPalette &palette)
{
    QColor color = environment == ServerEnvironment::production ? PromptParts::warningColor
                                                                : PromptParts::secondaryColor(palette);
    color.setAlphaF(environment == ServerEnvironment::production ? 0.25 : 0.15);
    return color;
}

QSize EnvironmentBadge::sizeFor(ServerEnvironment environment)
{
    const QFontMetrics metrics(badgeFont());
    // A text 30 wide in a font 14 high gives 38 by 16; paint takes the vertical padding off again,
    // leaving a tint 14 high.
    return {metrics.horizontalAdvance(text(environment)) + 2 * horizontalPadding,
            metrics.height() + 2 * verticalPadding};
}

void EnvironmentBadge::paint(QPainter &painter, const QRect &area, ServerEnvironment environment,
                             const QPalette &palette)
{
    // The painter may be the caller's, so its hints, font and pen are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The padding of one point above and below lies outside the tint.
    const QRect tinted = area.adjusted(0, verticalPadding, 0, -verticalPadding);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(tinted), cornerRadius, cornerRadius);
    painter.fillPath(shape, fill(environment, palette));
    painter.setFont(badgeFont());
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(tinted, Qt::AlignCenter, text(environment));
    painter.restore();
}

QSize EnvironmentBadge::sizeHint() const
{
    return sizeFor(environment_);
}

void EnvironmentBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), environment_, palette());
}

} // namespace corvane
