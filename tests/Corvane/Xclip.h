#pragma once

// xclip standing in for the other programs that read and write the X clipboard, in tests on a real X server.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace corvane::test {

// Runs xclip on the clipboard selection with `arguments`, feeding it `input`, while the event loop turns
// (xclip asks this process for what it reads); its output.
inline QByteArray xclip(QStringList arguments, const QByteArray &input = {})
{
    arguments.prepend(QStringLiteral("clipboard"));
    arguments.prepend(QStringLiteral("-selection"));
    QProcess process;
    process.start(QStringLiteral("xclip"), arguments);
    EXPECT_TRUE(process.waitForStarted(10000)) << "is xclip installed?";
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Puts `contents` on the clipboard as another program would, under the X target `target`, and waits until
// the clipboard offers it as `mimeType` (xclip takes the selection in a child it leaves running).
inline void otherProgramWrites(const QString &target, const QString &mimeType, const QByteArray &contents)
{
    xclip({QStringLiteral("-i"), QStringLiteral("-t"), target}, contents);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QMimeData *offered = QGuiApplication::clipboard()->mimeData();
            return offered && offered->hasFormat(mimeType);
        },
        10000));
}

} // namespace corvane::test
