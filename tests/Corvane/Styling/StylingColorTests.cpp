/*
 * Checks the colours that stylingColor() gives for a name and a palette. Two helpers work out the
 * contrast of two colours, and the fixture supplies a light palette from the style and a dark one
 * made by hand. Both tests run through the two palettes, one with the known names and one with
 * texts that must fall back to the text colour.
 */
#include "Corvane/Styling/StylingColor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

#include <cmath>

namespace corvane {
namespace {

// WCAG relative luminance and contrast ratio.
double luminance(const QColor &color)
{
    // Undoes the sRGB curve, since luminance is a weighted sum of linear light: a straight line
    // near black, a power above it.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Larger over smaller, so the order of the arguments does not matter. White on black gives
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(45, 45, 45));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    return palette;
}

class StylingColorTest : public ::testing::Test {
protected:
    // QApplication keeps references to argc and argv, so they are members declared before it and
    // outlive it. The palettes come after it because the style needs the application.
    int argc = 1;
    char name[18] = "StylingColorTests";
    char *argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    QPalette light = QApplication::style()->standardPalette();
    QPalette dark = darkPalette();
};

// Each of the nine names is its own colour, at least 3:1 against the background of a light and of a dark
// palette (the graphics threshold), so a symbol drawn in it stays readable on either.
TEST_F(StylingColorTest, TheNineNamesAreDistinctAndReadableOnLightAndDark)
{
    for (const QPalette &palette : {light, dark}) {
        // Started afresh for each palette: colours must differ within one palette, but may be the
        // same in both.
        QList<QRgb> seen;
        for (const char *colorName :
             {"blue", "brown", "green", "orange", "pink", "purple", "red", "teal", "yellow"}) {
            const QColor color = stylingColor(QString::fromLatin1(colorName), palette);
            EXPECT_NE(color, palette.color(QPalette::Text)) << colorName;
            EXPECT_FALSE(seen.contains(color.rgb())) << colorName;
            seen.append(color.rgb());
            EXPECT_GE(contrast(color, palette.color(QPalette::Base)), 3.0) << colorName;
        }
    }
}

TEST_F(StylingColorTest, AnyOtherTextIsThePalettesTextColour)
{
    for (const QPalette &palette : {light, dark}) {
        for (const char *other : {"Blue", "BLUE", "magenta", "", " blue", "blue "})
            EXPECT_EQ(stylingColor(QString::fromLatin1(other), palette), palette.color(QPalette::Text))
                << other;
    }
}

} // namespace
} // namespace corvane
