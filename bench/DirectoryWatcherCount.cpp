// Watches a folder with DirectoryWatcher and counts its callbacks; bench/directory-watcher-burst.sh changes
// the folder meanwhile. Prints "watching <path>" once the watch stands, and "callbacks <n>" when no callback
// came for the given quiet time (milliseconds) after the first one, then exits.
// Usage: DirectoryWatcherCount FOLDER [QUIET_MS]

#include "Platform/DirectoryWatcher.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [QUIET_MS]\n", argv[0]);
        return 2;
    }
    const int quietMilliseconds = argc > 2 ? std::atoi(argv[2]) : 2000;
    int callbacks = 0;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(quietMilliseconds);
    QObject::connect(&quiet, &QTimer::timeout, [&] {
        std::printf("callbacks %d\n", callbacks);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    auto watcher = corvane::DirectoryWatcher::make(QString::fromLocal8Bit(argv[1]), [&] {
        ++callbacks;
        quiet.start();
    });
    if (!watcher) {
        std::fprintf(stderr, "cannot watch %s\n", argv[1]);
        return 1;
    }
    std::printf("watching %s\n", watcher->path().toLocal8Bit().constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
