/*
 * Finds a colour name in a fixed table and returns the variant that suits the palette's
 * background, or the palette's text colour when no entry matches.
 */
#include "Corvane/Styling/StylingColor.h"

#include <array>

namespace corvane {

namespace {

struct NamedColor {
    const char *name;
    QRgb onLight;
    QRgb onDark;
};

// The platform's standard colours in their increased-contrast forms, which keep at least 3:1 against the
// background of either palette.
constexpr std::array<NamedColor, 9> namedColors{{
    {"blue", qRgb(0, 64, 221), qRgb(64, 156, 255)},
    {"brown", qRgb(127, 101, 69), qRgb(181, 148, 105)},
    {"green", qRgb(36, 138, 61), qRgb(48, 219, 91)},
    {"orange", qRgb(201, 52, 0), qRgb(255, 179, 64)},
    {"pink", qRgb(211, 15, 69), qRgb(255, 100, 130)},
    {"purple", qRgb(137, 68, 171), qRgb(218, 143, 255)},
    {"red", qRgb(215, 0, 21), qRgb(255, 105, 97)},
    {"teal", qRgb(0, 130, 153), qRgb(93, 230, 255)},
    {"yellow", qRgb(178, 80, 0), qRgb(255, 212, 38)},
}};

} // namespace

QColor stylingColor(const QString &colorName, const QPalette &palette)
{
    // Base is the background of item views and text fields. Lightness runs from 0 to 1, so white
    // (1.0) takes onLight, black (0.0) takes onDark, and exactly 0.5 still counts as light.
    const bool dark = palette.color(QPalette::Base).lightnessF() < 0.5;
    for (const NamedColor &color : namedColors) {
        if (colorName == QLatin1String(color.name))
            return QColor(dark ? color.onDark : color.onLight);
    }
    return palette.color(QPalette::Text);
}

} // namespace corvane
