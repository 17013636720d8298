/*
 * Starts desktop programs on a file and falls back to the file manager. openLocalFile picks the
 * route from the file's name: open, or textEditor followed by launch, with reveal when the start
 * fails or the name calls for it. launch lets terminalArguments decide between the system's
 * terminal and gio. Nothing is kept between calls, so a changed default editor counts from the
 * next one.
 */
#include "Platform/DesktopOpen.h"

#include "TransferCore/Execution/OpenDisposition.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace corvane::DesktopOpen {

namespace {

// Both the bus name and the interface name in the call that reveal makes.
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

// The first line `program arguments` prints, or none when it did not run to a normal end within a few
// seconds.
std::optional<QString> firstLineOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A child that reads its input gets end of file at once instead of waiting for some.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    // The wait is also false when the program never started. Killing matters after a timeout, and
    // the second wait collects the killed child, so the whole call takes about six seconds at
    // most.
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    // Empty output gives an empty string, not none; textEditor turns it away by its missing
    // suffix.
    return QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

bool open(const QString &path)
{
    // True says only that xdg-open started, not that it found an application for the file.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

bool openTerminal(const QString &folder)
{
    return QProcess::startDetached(QStringLiteral("x-terminal-emulator"), {}, folder);
}

std::optional<QString> textEditor()
{
    const std::optional<QString> id =
        firstLineOf(QStringLiteral("xdg-mime"),
                    {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    // A desktop-file id: a file name, never a path.
    if (!id || !id->endsWith(QStringLiteral(".desktop")) || id->contains(QLatin1Char('/')))
        return std::nullopt;
    // The user's own applications folder is searched before the system's, so a user's copy of an
    // entry wins.
    const QString file = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, *id);
    if (file.isEmpty())
        return std::nullopt;
    return file;
}

bool launch(const QString &desktopFile, const QString &path)
{
    QFile file(desktopFile);
    // An entry that cannot be read, or yields no terminal command, is left to gio.
    if (file.open(QIODevice::ReadOnly))
        if (const auto arguments = terminalArguments(QString::fromUtf8(file.readAll()), path))
            return QProcess::startDetached(QStringLiteral("x-terminal-emulator"), *arguments);
    return QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), desktopFile, path});
}

std::optional<QStringList> terminalArguments(const QString &entryText, const QString &path)
{
    bool inEntry = false;
    bool terminal = false;
    QString exec;
    for (const QString &raw : entryText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups are skipped: an Exec under "[Desktop Action new-window]" would
            // otherwise replace the main command.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Split at the first sign only, so "Exec=env A=1 vim %F" keeps "env A=1 vim %F" as its
        // value.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.first(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Terminal"))
            terminal = value == QLatin1String("true");
        else if (key == QLatin1String("Exec"))
            exec = value;
    }
    if (!terminal)
        return std::nullopt;
    // "vim %F" with /tmp/a.txt becomes "-e", "vim", "/tmp/a.txt".
    QStringList arguments{QStringLiteral("-e")};
    for (const QString &word : QProcess::splitCommand(exec)) {
        // A field code (%f, %F, %u, %U, ...) stands for the files: the path goes at the end instead.
        if (word.size() == 2 && word.startsWith(QLatin1Char('%')))
            continue;
        arguments.push_back(word);
    }
    // Only "-e" is left when Exec is missing, empty or made of field codes alone.
    if (arguments.size() == 1)
        return std::nullopt;
    arguments.push_back(path);
    return arguments;
}

void reveal(const QString &path, const QDBusConnection &bus)
{
    // The order matters: interface() is null without a connection, so it is tested before it is
    // used.
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(fileManagerService)) {
        QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService,
                                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                                           fileManagerService, QStringLiteral("ShowItems"));
        // The URI is percent-encoded, a space becoming %20; the empty string is the startup id,
        // which the method requires as its second argument.
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
        // An error reply, or none within five seconds, falls through to opening the folder.
        if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
            return;
    }
    open(QFileInfo(path).absolutePath());
}

bool openLocalFile(const QString &path, const QDBusConnection &bus)
{
    // Each `break` leads to the reveal below, so false means the file itself was not opened, even
    // when the file manager shows it.
    switch (openDispositionForName(QFileInfo(path).fileName().toStdString())) {
    case OpenDisposition::open:
        if (open(path))
            return true;
        break;
    case OpenDisposition::openInTextEditor:
        if (const std::optional<QString> editor = textEditor(); editor && launch(*editor, path))
            return true;
        break;
    case OpenDisposition::reveal:
        break;
    }
    reveal(path, bus);
    return false;
}

} // namespace corvane::DesktopOpen
