// A window that prints what each key press names, for the X11 key-name test: first "ready <window id>"
// once it is shown, then one line per press that names a key: the key name followed by the modifier names
// in their declaration order ("c command", "f5 option", "deleteforward"). Runs until its input ends.

#include "Corvane/KeyNames.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

class Probe : public QWidget {
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const auto press = corvane::KeyNames::keyPress(*event);
        if (!press)
            return;
        std::string line = press->keyName();
        for (const auto modifier : corvane::allCases<corvane::KeyModifier>()) {
            if (press->modifiers.contains(modifier))
                line += " " + std::string(corvane::toString(modifier));
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Probe probe;
    probe.setWindowTitle(QStringLiteral("Key names"));
    probe.setFocusPolicy(Qt::StrongFocus);
    probe.resize(200, 100);
    probe.show();
    probe.activateWindow();
    probe.setFocus();
    QTimer::singleShot(0, &probe, [&probe] {
        std::printf("ready %llu\n", static_cast<unsigned long long>(probe.winId()));
        std::fflush(stdout);
    });
    // The test closes the probe's input when it is done with it.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QApplication::quit();
    });
    return QApplication::exec();
}
