/*
 * Starts the program in one of two ways: as a command that runs, prints and ends, or as the
 * windowed application. The windowed start first tries to listen on the automation socket, which
 * also tells whether another instance is running, and only then builds the application object and
 * enters the event loop.
 */
#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QTextStream>

#include "Corvane/App/AppModel.h"
#include "Corvane/App/PowerController.h"
#include "Corvane/Automation/AutomationActions.h"
#include "Corvane/Automation/AutomationClient.h"
#include "Corvane/Automation/AutomationCommand.h"
#include "Corvane/Automation/AutomationServer.h"
#include "Corvane/CorvaneApp.h"
#include "Corvane/MainWindow/MainWindow.h"
#include "Corvane/Queue/TransferActivity.h"
#include "Corvane/Widgets/IconTheme.h"

int main(int argc, char *argv[])
{
    using namespace corvane;
    QStringList arguments;
    for (int index = 1; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    // Parsed before any application object exists, because the result decides which kind is made:
    // a command gets only a QCoreApplication and so needs no display.
    const AutomationCommand command = AutomationCommand::parse(arguments, QDir::currentPath());
    if (command.kind != AutomationCommand::Kind::runApplication) {
        QCoreApplication core(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
        QTextStream out(stdout);
        QTextStream err(stderr);
        return runAutomationCommand(command, defaultAutomationSetup(), out, err);
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    // The desktop entry the window belongs to, which the launcher's badge names as well.
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));
    // One instance a user: a second start shows the first one's window and ends.
    CorvaneApp *running = nullptr;
    AutomationActions::Options options;
    // Both callbacks refer to the variable itself, so they see the application once it is set
    // below and do nothing, or give null, before that.
    options.showWindow = [&running] {
        if (running)
            running->showMainWindow();
    };
    options.findModels = [&running]() -> const AutomationModels * {
        return running ? running->model().automationModels() : nullptr;
    };
    AutomationActions actions(std::move(options));
    AutomationServer server(actions);
    QString problem;
    switch (server.listen(AutomationServer::defaultSocketPath(), &problem)) {
    case AutomationServer::Listening::otherInstance:
        askInstance(AutomationServer::defaultSocketPath(), AutomationRequest{});
        return 0;
    // Not fatal: the problem is printed and the application runs on without the socket.
    case AutomationServer::Listening::failed:
        QTextStream(stderr) << problem << '\n';
        break;
    case AutomationServer::Listening::started:
        break;
    }
    IconTheme::install();
    CorvaneApp app;
    running = &app;
    app.model().power().followSystem(QDBusConnection::systemBus(), NetworkMonitor::Source::system);
    app.model().transferActivity().followDesktop(QDBusConnection::sessionBus());
    app.mainWindow().show();
    QApplication::exec();
    // Being declared last, app is destroyed before server and actions; clearing the pointer first
    // keeps their callbacks from reaching it meanwhile.
    running = nullptr;
    return 0;
}
