#pragma once

// What a bystander on a private bus (DbusMock.h) sees: dbus-monitor on the bus's address with one match
// rule, its printed messages read back as values. A message's top-level texts are kept in order, and the
// entries of a dictionary of variants by key, each value as dbus-monitor prints it ("int64 3",
// "boolean true", "double 0.45"), so a test states what any observer of the bus would read.
//
// Use from a test's own thread while its event loop turns (QTest::qWaitFor); the monitor is stopped when
// the object goes.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <map>
#include <vector>

namespace corvane::test {

class DbusMonitor {
public:
    struct Message {
        QString kind; // "signal", "method call", ...
        QString path;
        QString interface;
        QString member;
        QStringList texts;                   // the top-level string arguments, in order
        std::map<QString, QString> variants; // a dictionary of variants: key -> "<type> <value>"
    };

    // Watches `address` for the messages that match `rule`; isReady() once dbus-monitor listens.
    DbusMonitor(const QString &address, const QString &rule)
    {
        process_.setProgram(QStringLiteral("dbus-monitor"));
        process_.setArguments({QStringLiteral("--address"), address, rule});
        process_.start();
    }
    ~DbusMonitor()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    DbusMonitor(const DbusMonitor &) = delete;
    DbusMonitor &operator=(const DbusMonitor &) = delete;

    // Waits until the monitor listens: becoming a monitor costs dbus-monitor its bus name, which it prints.
    bool waitUntilReady(int patienceMs)
    {
        return QTest::qWaitFor(
            [&] {
                read();
                return output_.contains(QStringLiteral("member=NameLost"));
            },
            patienceMs);
    }

    // Every message printed so far with `member` (the bus's own NameAcquired and NameLost left out).
    std::vector<Message> messages(const QString &member)
    {
        read();
        std::vector<Message> found;
        for (Message &message : parse())
            if (message.member == member)
                found.push_back(std::move(message));
        return found;
    }

private:
    void read() { output_ += QString::fromUtf8(process_.readAllStandardOutput()); }

    // dbus-monitor's form: a header line per message ("signal time=… path=/x; interface=y; member=z"), then
    // its arguments indented by three spaces, nested ones further.
    std::vector<Message> parse() const
    {
        std::vector<Message> messages;
        const QStringList lines = output_.split(QLatin1Char('\n'));
        QString pendingKey;
        for (const QString &line : lines) {
            if (!line.startsWith(QLatin1Char(' '))) {
                const qsizetype time = line.indexOf(QStringLiteral(" time="));
                if (time < 0)
                    continue;
                Message message;
                message.kind = line.left(time);
                message.path = field(line, QStringLiteral("path="));
                message.interface = field(line, QStringLiteral("interface="));
                message.member = field(line, QStringLiteral("member="));
                messages.push_back(std::move(message));
                pendingKey.clear();
                continue;
            }
            if (messages.empty())
                continue;
            Message &message = messages.back();
            const QString item = line.simplified();
            if (line.startsWith(QStringLiteral("   string \"")))
                message.texts.append(quoted(item));
            else if (line.startsWith(QStringLiteral("         string \"")))
                pendingKey = quoted(item);
            else if (item.startsWith(QStringLiteral("variant ")) && !pendingKey.isEmpty()) {
                message.variants[pendingKey] = item.mid(8);
                pendingKey.clear();
            }
        }
        return messages;
    }

    // The value of "name=value;" or "name=value" at the end of a header line.
    static QString field(const QString &line, const QString &name)
    {
        const qsizetype start = line.indexOf(name);
        if (start < 0)
            return {};
        const qsizetype from = start + name.size();
        const qsizetype end = line.indexOf(QLatin1Char(';'), from);
        return line.mid(from, end < 0 ? -1 : end - from);
    }
    static QString quoted(const QString &item)
    {
        const qsizetype open = item.indexOf(QLatin1Char('"'));
        return item.mid(open + 1, item.lastIndexOf(QLatin1Char('"')) - open - 1);
    }

    QProcess process_;
    QString output_;
};

} // namespace corvane::test
