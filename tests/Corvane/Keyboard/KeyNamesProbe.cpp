// A window that prints what each key press names, for the X11 key-name test: first "ready <window id>"
// once it is shown, then one line per press that names a key: the key name followed by the modifier names
// in their declaration order ("c command", "f5 option", "deleteforward"). Runs until its input ends.
//
// With the argument "--recorder" the window holds the shortcut settings' key recorder instead and prints
// what it reports for each press: "record " and the binding as above, or "cancel".

#include "Corvane/Keyboard/KeyNames.h"
#include "Corvane/Keyboard/ShortcutRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string describe(const std::string &key, corvane::KeyModifiers modifiers)
{
    std::string line = key;
    for (const auto modifier : corvane::allCases<corvane::KeyModifier>()) {
        if (modifiers.contains(modifier))
            line += " " + std::string(corvane::toString(modifier));
    }
    return line;
}

void print(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class Probe : public QWidget {
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const auto press = corvane::KeyNames::keyPress(*event);
        if (press)
            print(describe(press->keyName(), press->modifiers));
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const bool recorder = argc > 1 && std::string_view(argv[1]) == "--recorder";
    Probe probe;
    probe.setWindowTitle(QStringLiteral("Key names"));
    probe.setFocusPolicy(Qt::StrongFocus);
    probe.resize(200, 100);
    if (recorder) {
        // The recorder keeps the focus and reports every press; it stays for the next one.
        auto *field = new corvane::ShortcutRecorder(&probe);
        field->move(20, 20);
        field->setActions(
            [](std::optional<corvane::KeyBinding> binding) {
                print(binding ? "record " + describe(binding->key, binding->modifiers) : "record nothing");
            },
            [] { print("cancel"); });
    }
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
