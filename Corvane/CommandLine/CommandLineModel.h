#pragma once

// The command line under the panes: the field's text, the output of the command that runs or ran last, and
// the history of earlier lines. One per application, on the GUI thread.
//
// A run hands the line to a ShellCommand; its events are read on the background helper and applied here, in
// order. One command runs at a time: `run` does nothing while one runs. The output keeps the last 256 KB of
// raw bytes, decoded as UTF-8 (U+FFFD for bad sequences) with control sequences ("ESC [ ... final") taken
// out; other escapes, carriage returns and backspaces stay. Chunks that arrive within one turn of the event
// loop are decoded together, once.
//
// The history is stored in the settings store under "commandLine.history" (oldest first) on every run, and
// the key is removed when the history is cleared. The focus counters only ever go up; the view and the pane
// view watch them.

#include "Corvane/Threads/Background.h"
#include "LocalFS/ShellCommand.h"
#include "TransferCore/CommandLine/CommandLineHistory.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class UserDefaults;

namespace CommandLineKeys {
inline constexpr std::string_view history = "commandLine.history";
}

class CommandLineModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int focusRequest READ focusRequest NOTIFY focusRequestChanged)
    Q_PROPERTY(int returnFocusRequest READ returnFocusRequest NOTIFY returnFocusRequestChanged)

public:
    // The most raw output kept for one command.
    static constexpr qsizetype outputLimit = 262144;

    // `shell` is the program that runs lines (ShellCommand::defaultShell() in the application).
    explicit CommandLineModel(UserDefaults &settings, std::string shell = ShellCommand::defaultShell(),
                              QObject *parent = nullptr);
    ~CommandLineModel() override;

    const QString &text() const { return text_; }
    void setText(const QString &text);

    const QString &output() const { return output_; }
    bool outputWasTrimmed() const { return outputWasTrimmed_; }
    bool isRunning() const { return running_ != nullptr; }
    const std::optional<QString> &lastLine() const { return lastLine_; }
    std::optional<int> lastStatus() const { return lastStatus_; }
    bool wasStopped() const { return wasStopped_; }
    const std::optional<QString> &failure() const { return failure_; }
    const CommandLineHistory &history() const { return history_; }
    int focusRequest() const { return focusRequest_; }
    bool wantsFocusOnAppear() const { return wantsFocusOnAppear_; }
    int returnFocusRequest() const { return returnFocusRequest_; }

    // Runs `line` in `folder` (absolute); `onFinish` is called once the command has ended or failed to
    // start. Nothing happens while a command runs.
    void run(const QString &line, const QString &folder, std::function<void()> onFinish = {});
    // Asks the running command to stop; its end arrives as usual.
    void stop();

    void insertText(const QString &word);
    void previousFromHistory();
    void nextFromHistory();
    void clearHistory();
    void closeOutput();
    // Adds a chunk of output of the running command and decodes the buffer again at once.
    void appendOutput(const QByteArray &bytes);

    void requestFocus();
    void setWantsFocusOnAppear(bool wants);
    void requestReturnFocus();

    // The shown text of raw output: decoded, control sequences removed. Pure.
    static QString cleanedOutput(const QByteArray &raw);

signals:
    void textChanged();
    // Any of the output fields, the state of the run or its result changed.
    void outputChanged();
    void historyChanged();
    void focusRequestChanged();
    void returnFocusRequestChanged();

private:
    void receive(ShellCommand::Event event);
    void addRaw(const QByteArray &bytes);
    void decode();
    void ended();
    void storeHistory();

    UserDefaults &settings_;
    const std::string shell_;
    QString text_;
    QString output_;
    bool outputWasTrimmed_ = false;
    std::optional<QString> lastLine_;
    std::optional<int> lastStatus_;
    bool wasStopped_ = false;
    std::optional<QString> failure_;
    CommandLineHistory history_;
    int focusRequest_ = 0;
    bool wantsFocusOnAppear_ = false;
    int returnFocusRequest_ = 0;
    std::shared_ptr<ShellCommand> running_;
    BackgroundTask reading_;
    std::function<void()> onFinish_;
    QByteArray raw_;
    bool decodePending_ = false;
};

} // namespace corvane
