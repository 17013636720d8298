// Pictures of a folder of 500 photos for the thumbnail layout: the first show, where every picture is read
// and scaled on the background helper and put into the cache, and a second show, where every picture comes
// from the cache. The photos are in the folder named by CORVANE_BENCH_PICTURES (made there when it holds
// none, as bench/thumbnail-compare.sh asks, so that gdk-pixbuf-thumbnailer reads the same files), else in a
// folder of its own under $TMPDIR.

#include "Corvane/Pane/ThumbnailCache.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace corvane;
namespace fs = std::filesystem;

constexpr int pictureCount = 500;

QGuiApplication &application()
{
    static int argc = 1;
    static char name[] = "ThumbnailBench";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication made(argc, argv);
    return made;
}

// Half JPEG photos of 1280 by 960, half PNG screenshots of 800 by 600, each with its own gradient.
void makePictures(const fs::path &folder)
{
    for (int i = 0; i < pictureCount; ++i) {
        const bool photo = i % 2 == 0;
        QImage image(photo ? QSize(1280, 960) : QSize(800, 600), QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, image.width(), image.height());
        gradient.setColorAt(0, QColor::fromHsv(i * 7 % 360, 200, 230));
        gradient.setColorAt(1, QColor::fromHsv(i * 13 % 360, 120, 90));
        painter.fillRect(image.rect(), gradient);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
        painter.end();
        const fs::path path = folder / ("picture-" + std::to_string(1000 + i) + (photo ? ".jpg" : ".png"));
        image.save(QString::fromStdString(path.string()));
    }
}

struct Picture {
    QString path;
    RemoteEntry entry;
};

const std::vector<Picture> &pictures()
{
    static const std::vector<Picture> made = [] {
        application();
        static std::unique_ptr<bench::ScratchFolder> own;
        fs::path folder;
        if (const char *given = bench::environmentValue("CORVANE_BENCH_PICTURES")) {
            folder = given;
            fs::create_directories(folder);
        } else {
            own = std::make_unique<bench::ScratchFolder>();
            folder = own->path();
        }
        if (fs::is_empty(folder))
            makePictures(folder);
        std::vector<Picture> found;
        for (const auto &item : fs::directory_iterator(folder)) {
            // The listing's size is part of the key; the time is left out, as it would only be copied along.
            found.push_back(
                {QString::fromStdString(item.path().string()),
                 RemoteEntry{item.path().filename().string(), RemoteEntry::Kind::file,
                             static_cast<std::int64_t>(item.file_size()), std::nullopt, std::nullopt}});
        }
        return found;
    }();
    return made;
}

// Asks for every picture as the cells of a grid would, and turns the event loop until all have answered.
int showAll(ThumbnailLoader &loader)
{
    int answered = 0;
    int shown = 0;
    const auto connection =
        QObject::connect(&loader, &ThumbnailLoader::arrived, [&](const QString &, bool ok) {
            ++answered;
            shown += ok ? 1 : 0;
        });
    int asked = 0;
    for (std::size_t i = 0; i < pictures().size(); ++i) {
        if (loader.picture(pictures()[i].path, pictures()[i].entry, static_cast<int>(i)))
            ++shown;
        else
            ++asked;
    }
    while (answered < asked)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(connection);
    return shown;
}

void BM_FirstShow(benchmark::State &state)
{
    pictures();
    int shown = 0;
    for (auto _ : state) {
        ThumbnailCache::shared().clear();
        ThumbnailLoader loader;
        shown = showAll(loader);
    }
    state.counters["pictures"] = shown;
    state.counters["pixels"] = thumbnailPixels();
}
BENCHMARK(BM_FirstShow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CacheHits(benchmark::State &state)
{
    pictures();
    ThumbnailCache::shared().clear();
    ThumbnailLoader loader;
    showAll(loader);
    int shown = 0;
    for (auto _ : state)
        shown = showAll(loader);
    state.counters["pictures"] = shown;
}
BENCHMARK(BM_CacheHits)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
