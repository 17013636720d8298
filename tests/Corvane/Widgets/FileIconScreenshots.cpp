/*
 * Draws file and volume icons at a small and a large size in one grid, checks two of them by name
 * and saves the window as a picture. Real items are made in a temporary folder first, so that the
 * rows with a local path have something to fetch, while the server rows are drawn from their kind
 * and name alone. Showing the window puts the views in sight, and the picture is taken only after
 * a wait for the fetches.
 */
#include "Corvane/Widgets/FileIcon.h"
#include "Corvane/Widgets/IconTheme.h"

#include "tests/Corvane/FutureWaits.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Kind = RemoteEntry::Kind;

// One row per kind of entry, each at listing and at thumbnail size, with a volume at the end: a local
// folder, a PDF on a server, a local PNG, an `other`, a link and the root volume.
TEST(FileIconScreenshot, KindsOfEntriesAndAVolume)
{
    int argc = 1;
    char name[] = "FileIconScreenshots";
    char *argv[] = {name, nullptr};
    QApplication application(argc, argv);
    IconTheme::install();

    test::TempFolder folder;
    fs::create_directory(folder / "Projects");
    // The length is given because the bytes contain nulls: 8 bytes of signature, 4 with three
    // nulls among them, and 4 of "IHDR" make 16. Written as a C string, the text would end after
    // the first 8. The temporary stream closes the file at the end of the statement.
    std::ofstream(folder / "holiday.png", std::ios::binary).write("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    fs::create_symlink(folder / "Projects", folder / "shortcut");
    const auto local = [&](const char *item) { return QString::fromStdString((folder / item).string()); };

    QWidget window;
    window.setWindowTitle(QStringLiteral("Icons"));
    // The layout belongs to the window, and adding a widget to it makes the window that widget's
    // parent, so nothing created below is deleted by hand.
    auto *grid = new QGridLayout(&window);
    struct Row {
        const char *caption;
        Kind kind;
        const char *name;
        std::optional<QString> path;
    };
    const Row rows[] = {
        {"Folder on this computer", Kind::directory, "Projects", local("Projects")},
        {"PDF on a server", Kind::file, "report.pdf", std::nullopt},
        {"PNG on this computer", Kind::file, "holiday.png", local("holiday.png")},
        {"Other (a socket on a server)", Kind::other, "agent.sock", std::nullopt},
        {"Link on a server", Kind::symlink, "notes.txt", std::nullopt},
    };
    // Pointers only, two per row in row order, small size first: row r is at 2r and 2r + 1. The
    // checks at the end rely on this, so a row inserted above the PNG one shifts their indexes.
    QList<FetchedIconView *> views;
    int line = 0;
    for (const Row &row : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(row.caption)), line, 0);
        for (int size : {16, 48}) {
            auto *icon = new FileIcon(row.kind, QString::fromUtf8(row.name), row.path);
            icon->setFixedSize(size, size);
            grid->addWidget(icon, line, size == 16 ? 1 : 2);
            views.append(icon);
        }
        ++line;
    }
    // After the loop line is 5, one past the last entry row, so the volume gets a row of its own.
    grid->addWidget(new QLabel(QStringLiteral("Volume /")), line, 0);
    for (int size : {18, 48}) {
        auto *volume = new VolumeIcon(QStringLiteral("/"));
        volume->setFixedSize(size, size);
        grid->addWidget(volume, line, size == 18 ? 1 : 2);
        views.append(volume);
    }
    window.show();
    // The local fetches end well within this.
    test::settleForPicture();
    // Index 0 is the local folder at 16 pixels and index 4 is the local PNG at 16 pixels, the
    // first view of row 2.
    EXPECT_EQ(views[0]->shownIcon().name(), QStringLiteral("folder"));
    EXPECT_EQ(views[4]->shownIcon().name(), QStringLiteral("image-x-generic"));
    EXPECT_FALSE(test::saveScreenshot(window, QStringLiteral("file-icons")).isEmpty());
}

} // namespace
} // namespace corvane
