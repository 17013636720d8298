#pragma once

// The `corvane` command's verbs besides starting the application:
//   corvane list-servers                    prints the saved servers: id, name, protocol · host
//   corvane open-server SERVER              opens SERVER in the right pane of the running instance
//   corvane send-to-server SERVER FILE…     stages a copy of the files to SERVER there
// SERVER is a saved server's exact name or its id. Failures go to stderr with exit code 1; a command line
// that is none of these forms prints how to use it, with exit code 2.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QTextStream;

namespace corvane {

struct AutomationCommand {
    enum class Kind {
        runApplication, // no verb, or files (as a launcher passes them): start the application, or show the
                        // running one
        listServers,
        openServer,
        sendToServer,
        misused, // the arguments are none of the forms above
    };

    Kind kind = Kind::runApplication;
    std::string server;
    // Absolute, made so against the caller's folder.
    std::vector<std::string> files;

    // Reads the arguments after the program's name.
    static AutomationCommand parse(const QStringList &arguments, const QString &workingFolder);
};

// Where a command finds the saved servers and the instance, and how it starts one.
struct AutomationSetup {
    std::filesystem::path database;
    QString socketPath;
    // Starts the application in a process of its own; false when it could not be started.
    std::function<bool()> startInstance;
    // How long a started instance has to open its socket, in looks 0.1 s apart.
    int startLooks = 100;
};

// This user's database, socket, and this program started without arguments.
AutomationSetup defaultAutomationSetup();

// Runs a command other than runApplication; gives the process's exit code. Blocks.
int runAutomationCommand(const AutomationCommand &command, const AutomationSetup &setup, QTextStream &out,
                         QTextStream &err);

} // namespace corvane
