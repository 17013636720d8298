// The application's main window over an application model of the home the test gives, for the X11 key
// test: the left pane lists "$HOME/keys" and has the keyboard. With the arguments "--preset macOS" the
// key bindings are the macOS preset's, else the totalCommander preset's.
//
// Prints "ready <window id>" once the model has started and the listing shows with the cursor on its first
// entry. Reads commands, one a line: "state" prints "cursor=<name> marks=<number of marks>
// search=<quick search text>" for the focused pane. Runs until its input ends.

#include "Corvane/App/AppModel.h"
#include "Corvane/App/WindowModels.h"
#include "Corvane/MainWindow/MainWindowModels.h"
#include "Corvane/Pane/PaneSides.h"

#include "Corvane/Keyboard/ShortcutsModel.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Pane/PaneEntries.h"
#include "Corvane/Pane/PaneModel.h"
#include "Corvane/Pane/PaneNavigation.h"
#include "Corvane/Pane/PaneSelection.h"
#include "Corvane/Pane/PaneTabsModel.h"
#include "Corvane/Pane/PaneTypeAhead.h"
#include "Corvane/Widgets/IconTheme.h"
#include "tests/Corvane/ProbeInput.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char *argv[])
{
    using namespace corvane;
    QApplication application(argc, argv);
    IconTheme::install();
    AppModel model;
    if (argc > 2 && std::string_view(argv[1]) == "--preset" && std::string_view(argv[2]) == "macOS")
        model.shortcuts().setBindings(BindingSet(BindingSet::Preset::macOS));
    const std::string folder = (QDir::homePath() + QStringLiteral("/keys")).toStdString();

    MainWindow window(mainWindowModels(model));
    QObject::connect(&window, &MainWindow::firstShown, &model, [&model, &window, folder] {
        model.start().then(&model, [&model, &window, folder] {
            PaneModel &pane = model.sides().left().currentTab();
            pane.navigation().navigate(folder).then(&model, [&pane, &window] {
                pane.selection().focusEntry(pane.entries().visibleEntries().names.front());
                QTimer::singleShot(0, &window, [&window] {
                    std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
                    std::fflush(stdout);
                });
            });
        });
    });
    window.show();

    test::followProbeInput([&model](const QString &line) {
        if (line != QLatin1String("state"))
            return;
        const PaneModel &pane = model.sides().focusedPane();
        std::printf("cursor=%s marks=%zu search=%s\n", pane.selection().cursor().name.value_or("..").c_str(),
                    pane.selection().markedNames().size(), pane.typeAhead().text().c_str());
        std::fflush(stdout);
    });
    return QApplication::exec();
}
