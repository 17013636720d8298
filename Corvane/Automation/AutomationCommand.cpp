/*
 * Runs the command-line verbs in a short-lived process. parse() sorts the arguments into a
 * command, and runAutomationCommand() checks the files and looks the server up in the database
 * itself before it turns to the instance. Listing servers therefore needs no running application,
 * and an unknown server fails without starting one. Only a request that passed these checks goes
 * over the socket, if need be after starting an instance.
 */
#include "Corvane/Automation/AutomationCommand.h"

#include "Corvane/Automation/AutomationClient.h"
#include "Corvane/Automation/AutomationServer.h"
#include "Corvane/Automation/ServerList.h"
#include "Corvane/Shared/IntentError.h"
#include "Corvane/Shared/LocalFiles.h"
#include "Platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <chrono>
#include <thread>

namespace corvane {

namespace {

QString usage()
{
    return QCoreApplication::translate("AutomationCommand",
                                       "Usage: corvane [list-servers | open-server SERVER | "
                                       "send-to-server SERVER FILE…]\n"
                                       "SERVER is a saved server's name or its id.");
}

int failed(QTextStream &err, const QString &text)
{
    err << text << '\n';
    err.flush();
    return 1;
}

// Hands `request` to the instance, starting one first when none answers.
AutomationAnswer askStartingIfNeeded(const AutomationSetup &setup, const AutomationRequest &request)
{
    AutomationAnswer answer = askInstance(setup.socketPath, request);
    // Once an instance was reached, its answer stands, even a failure: asking again could carry
    // out the action twice.
    if (answer.reached || !setup.startInstance || !setup.startInstance())
        return answer;
    // Sleeps before each try, so 100 looks give the new instance at least 10 s to open its socket.
    // If none succeeds, the last, unreached answer is returned.
    for (int look = 0; look < setup.startLooks && !answer.reached; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answer = askInstance(setup.socketPath, request);
    }
    return answer;
}

} // namespace

AutomationCommand AutomationCommand::parse(const QStringList &arguments, const QString &workingFolder)
{
    AutomationCommand command;
    if (arguments.isEmpty())
        return command;
    const QString &verb = arguments.front();
    // The sizes count the verb itself: "open-server NAME" has 2 arguments. A verb with the wrong
    // number falls through to the last branch.
    if (verb == QLatin1String("list-servers") && arguments.size() == 1) {
        command.kind = Kind::listServers;
    } else if (verb == QLatin1String("open-server") && arguments.size() == 2) {
        command.kind = Kind::openServer;
        command.server = arguments[1].toStdString();
    } else if (verb == QLatin1String("send-to-server") && arguments.size() >= 2) {
        command.kind = Kind::sendToServer;
        command.server = arguments[1].toStdString();
        // The instance may run in another folder, so relative paths must be resolved here:
        // "../a.txt" given in /home/u/docs becomes /home/u/a.txt.
        const QDir folder(workingFolder);
        // Cleaned, so that "." or "dir/.." send the folder under its own name.
        for (qsizetype index = 2; index < arguments.size(); ++index)
            command.files.push_back(QDir::cleanPath(folder.absoluteFilePath(arguments[index])).toStdString());
    } else if (!QFileInfo::exists(QDir(workingFolder).absoluteFilePath(verb))) {
        // Reached only when the first argument names nothing that exists; an existing file leaves
        // the kind at runApplication.
        command.kind = Kind::misused;
    }
    return command;
}

AutomationSetup defaultAutomationSetup()
{
    // The database path is passed on in the bytes the file system uses. The detached process keeps
    // running after this command has ended.
    return {std::filesystem::path(QFile::encodeName(AppPaths::databaseFile()).toStdString()),
            AutomationServer::defaultSocketPath(),
            [] { return QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); }};
}

int runAutomationCommand(const AutomationCommand &command, const AutomationSetup &setup, QTextStream &out,
                         QTextStream &err)
{
    // Starting the application is left to the caller, so runApplication gets the usage text here
    // as well.
    if (command.kind == AutomationCommand::Kind::misused ||
        command.kind == AutomationCommand::Kind::runApplication) {
        err << usage() << '\n';
        err.flush();
        return 2;
    }
    // Decided before anything else, so that it fails at once even while the application starts.
    if (command.kind == AutomationCommand::Kind::sendToServer && !allFilesOnThisComputer(command.files))
        return failed(err, IntentError{IntentError::Kind::notLocalFiles, {}}.message());
    std::vector<ServerEntry> servers;
    try {
        servers = loadServerList(setup.database);
    } catch (const std::exception &error) {
        return failed(err, QString::fromStdString(error.what()));
    }
    if (command.kind == AutomationCommand::Kind::listServers) {
        out << serverListText(servers);
        out.flush();
        return 0;
    }
    const ServerChoice choice = chooseServer(servers, command.server);
    // The value holds either an id or a sentence, and std::get throws on the wrong one, so found()
    // must be asked first.
    if (!choice.found())
        return failed(err, std::get<QString>(choice.value));
    AutomationRequest request;
    // Listing, misuse and runApplication have returned above, so whatever is not openServer is
    // sendToServer.
    request.action = command.kind == AutomationCommand::Kind::openServer
                         ? AutomationRequest::Action::openServer
                         : AutomationRequest::Action::sendToServer;
    request.server = std::get<Uuid>(choice.value);
    request.files = command.files;
    const AutomationAnswer answer = askStartingIfNeeded(setup, request);
    // Tested before the error, because an unreached answer carries none and would otherwise pass
    // for success.
    if (!answer.reached)
        return failed(err, IntentError{IntentError::Kind::appNotReady, {}}.message());
    if (answer.error)
        return failed(err, *answer.error);
    return 0;
}

} // namespace corvane
