/*
 * Checks how symbol names become theme icons: first the mapping from string to icon name, then the
 * icon the theme yields for it, then the pixels drawn in a given colour. The tests that draw share
 * a fixture that builds a QApplication and installs the icon theme. The name mapping runs from a
 * table of rows without an application. Names the mapping refuses and names the theme lacks both
 * end at the generic icon image-missing.
 */
#include "Corvane/Widgets/IconTheme.h"
#include "Corvane/Widgets/SymbolIcons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

namespace corvane {
namespace {

class SymbolIconsTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the QApplication already exists when the theme is
    // installed.
    SymbolIconsTest() { IconTheme::install(); }

    // QApplication keeps references to argc and argv, so they are members declared before it and
    // are destroyed after it.
    int argc = 1;
    char name[18] = "SymbolIconsTests";
    char *argv[2] = {name, nullptr};
    QApplication application{argc, argv};
};

// A misspelt icon name in the table would silently draw the generic icon.
TEST_F(SymbolIconsTest, EverySymbolOfTheTableIsInTheTheme)
{
    const QStringList symbols = SymbolIcons::knownSymbols();
    // Without a lower bound, an empty table would pass, since the loop would check nothing.
    EXPECT_GE(symbols.size(), 60);
    for (const QString &symbol : symbols) {
        const QString iconName = SymbolIcons::iconName(symbol);
        EXPECT_TRUE(QIcon::hasThemeIcon(iconName))
            << symbol.toStdString() << " -> " << iconName.toStdString();
        EXPECT_EQ(SymbolIcons::icon(symbol).name(), iconName) << symbol.toStdString();
    }
}

struct NameRow {
    const char *name;
    const char *symbol;
    const char *iconName;
};

class SymbolIconNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(SymbolIconNameTest, MapsTheTableAndPlainNamesOnly)
{
    EXPECT_EQ(SymbolIcons::iconName(QString::fromUtf8(GetParam().symbol)),
              QString::fromUtf8(GetParam().iconName));
}

// The table is consulted before the plain-name rule: "doc.text" has only allowed characters, yet
// it comes out as its table entry. Other names pass unchanged if made of letters, digits, dot,
// hyphen and underscore. A slash, colon, space, non-ASCII letter or empty name gives
// image-missing.
INSTANTIATE_TEST_SUITE_P(
    Names, SymbolIconNameTest,
    ::testing::Values(
        NameRow{"fromTheTable", "doc.text", "text-x-generic-symbolic"},
        NameRow{"suggestedRuleSymbol", "chevron.left.forwardslash.chevron.right",
                "applications-engineering-symbolic"},
        NameRow{"plainIconName", "folder-new", "folder-new"},
        NameRow{"plainWithEveryAllowedCharacter", "Ab.9-x_y", "Ab.9-x_y"},
        NameRow{"relativePath", "../../../etc/passwd", "image-missing"},
        NameRow{"absolutePath", "/usr/share/icons/Adwaita/16x16/places/folder.png", "image-missing"},
        NameRow{"resourcePath", ":/icons/x", "image-missing"}, NameRow{"blank", "doc text", "image-missing"},
        NameRow{"nonAscii", "d\xc3\xb6\x63", "image-missing"}, NameRow{"empty", "", "image-missing"}),
    [](const ::testing::TestParamInfo<NameRow> &info) { return std::string(info.param.name); });

TEST_F(SymbolIconsTest, ANameTheThemeLacksDrawsTheGenericIcon)
{
    // This name passes the character rule and fails only in the theme, while the path below is
    // already refused by the mapping.
    EXPECT_EQ(SymbolIcons::icon(QStringLiteral("no-such-icon-anywhere")).name(),
              QStringLiteral("image-missing"));
    EXPECT_EQ(SymbolIcons::icon(QStringLiteral("../../etc/passwd")).name(), QStringLiteral("image-missing"));
}

// A tinted symbol holds the colour and nothing else: opaque pixels exactly, edge pixels up to the rounding of
// their partial alpha.
TEST_F(SymbolIconsTest, TintedSymbolIsDrawnInTheColourAlone)
{
    const QColor purple(175, 82, 222);
    // 16 by 16 at a scale of 2.0 gives 32 by 32 device pixels.
    const QImage image = SymbolIcons::tinted(QStringLiteral("photo"), QSize(16, 16), 2.0, purple).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                ++opaque;
                EXPECT_EQ(pixel.rgb(), purple.rgb()) << x << "," << y;
            } else if (pixel.alpha() >= 64) {
                // At alpha 64, a colour stored multiplied by its alpha has steps of 255/64, about
                // 4 levels, hence the tolerance. Fainter pixels round more coarsely and are left
                // out.
                EXPECT_NEAR(pixel.red(), purple.red(), 4) << x << "," << y;
                EXPECT_NEAR(pixel.green(), purple.green(), 4) << x << "," << y;
                EXPECT_NEAR(pixel.blue(), purple.blue(), 4) << x << "," << y;
            }
        }
    }
    // Keeps a blank or nearly blank image from passing, as its pixels would skip both checks
    // above.
    EXPECT_GT(opaque, 50);
}

} // namespace
} // namespace corvane
