#pragma once

// A command-line model over a settings file of its own, with helpers to run a line and wait for its end.

#include "Corvane/CommandLine/CommandLineModel.h"
#include "Platform/UserDefaults.h"
#include "tests/Corvane/QtTestApplication.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace corvane::test {

class CommandLineFixture {
public:
    explicit CommandLineFixture(std::string shell = ShellCommand::defaultShell()) : shell_(std::move(shell))
    {}

    QString settingsPath() const { return QString::fromStdString((folder / "settings.json").string()); }
    QString folderPath() const { return QString::fromStdString(folder.path().string()); }

    UserDefaults &settings()
    {
        if (!settings_) {
            UserDefaults::Options options;
            options.path = settingsPath();
            settings_ = std::make_unique<UserDefaults>(options);
        }
        return *settings_;
    }

    CommandLineModel &model()
    {
        if (!model_)
            model_ = std::make_unique<CommandLineModel>(settings(), shell_);
        return *model_;
    }

    // Runs `line` in the temporary folder and waits for its end; whether it ended in time.
    bool runToEnd(const QString &line, int *finishes = nullptr)
    {
        model().run(line, folderPath(), [finishes] {
            if (finishes)
                ++*finishes;
        });
        return waitForEnd();
    }

    bool waitForEnd(int timeout = 20000)
    {
        return QTest::qWaitFor([this] { return !model().isRunning(); }, timeout);
    }

    // The settings file as written, flushed first.
    nlohmann::json settingsFile()
    {
        settings().flush();
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    }

    TestApplication application; // first made, last gone
    TempFolder folder;

private:
    std::string shell_;
    std::unique_ptr<UserDefaults> settings_;
    std::unique_ptr<CommandLineModel> model_;
};

} // namespace corvane::test
