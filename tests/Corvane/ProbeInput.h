#pragma once

// The input of the probe programs that tests drive: commands come one a line on the standard input, and
// the probe ends when the test closes it.

#include <QApplication>
#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <unistd.h>

namespace corvane::test {

// Hands each line read from the standard input to `line` (without its line feed) and quits the application
// once the input ends. Call once, after the application is made.
inline void followProbeInput(std::function<void(const QString &)> line = {})
{
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, qApp, [input, pending, line = std::move(line)] {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input->setEnabled(false);
            QApplication::quit();
            return;
        }
        pending->append(buffer, got);
        for (qsizetype end = pending->indexOf('\n'); end >= 0; end = pending->indexOf('\n')) {
            const QString text = QString::fromUtf8(pending->left(end));
            pending->remove(0, end + 1);
            if (line)
                line(text);
        }
    });
}

} // namespace corvane::test
