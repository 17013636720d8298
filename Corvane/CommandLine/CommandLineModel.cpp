/*
 * Runs one shell command at a time and keeps its text, output, result and history for the view.
 * run starts the command and a background reader, whose events come back through receive; ended
 * then closes the run and calls the caller's callback. Output bytes gather in raw_, and decode
 * rebuilds output_ from the whole buffer. isRunning rests on running_ alone, so that pointer is
 * what blocks a second run or closing the output.
 */
#include "Corvane/CommandLine/CommandLineModel.h"

#include "Platform/UserDefaults.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace corvane {

namespace {

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

CommandLineModel::CommandLineModel(UserDefaults &settings, std::string shell, QObject *parent)
    : QObject(parent), settings_(settings), shell_(std::move(shell)),
      history_(settings.textArray(CommandLineKeys::history))
{}

CommandLineModel::~CommandLineModel() = default;

void CommandLineModel::setText(const QString &text)
{
    // The view writes the field's text here and follows textChanged, so an unchanged text must not
    // signal again.
    if (text_ == text)
        return;
    text_ = text;
    emit textChanged();
}

void CommandLineModel::run(const QString &line, const QString &folder, std::function<void()> onFinish)
{
    if (isRunning())
        return;
    history_.record(line.toStdString());
    storeHistory();
    emit historyChanged();

    // Everything left by the previous run is cleared before the first signal, so a listener does
    // not see an old status or failure beside the new line.
    raw_.clear();
    output_.clear();
    decodePending_ = false;
    outputWasTrimmed_ = false;
    failure_.reset();
    lastStatus_.reset();
    wasStopped_ = false;
    lastLine_ = line;
    onFinish_ = std::move(onFinish);
    running_ = std::make_shared<ShellCommand>(line.toStdString(), folder.toStdString(), shell_);
    running_->start();
    emit outputChanged();

    // The reader holds its own share of the command, so the object stays alive for next() even
    // after running_ is reset. The loop ends when next() returns nothing.
    reading_ = runInBackgroundWithParts<ShellCommand::Event>(
        this,
        [command = running_](std::stop_token stop, const std::function<void(ShellCommand::Event)> &post) {
            while (auto event = command->next(stop))
                post(std::move(*event));
        },
        [this](ShellCommand::Event event) { receive(std::move(event)); },
        [this](const Outcome<void> &) { ended(); });
}

void CommandLineModel::stop()
{
    if (running_)
        running_->stop();
}

void CommandLineModel::receive(ShellCommand::Event event)
{
    if (auto *output = std::get_if<shellcommand::Output>(&event)) {
        addRaw(QByteArray(reinterpret_cast<const char *>(output->bytes.data()),
                          static_cast<qsizetype>(output->bytes.size())));
        // Chunks that come in the same turn of the event loop are decoded together on the next one.
        if (!decodePending_) {
            decodePending_ = true;
            // A queued call runs after the events already waiting, so a burst of chunks costs one
            // decode of the buffer instead of one per chunk.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The flag may have been cleared in the meantime by ended, appendOutput or
                    // closeOutput, and then there is nothing left to do.
                    if (decodePending_)
                        decode();
                },
                Qt::QueuedConnection);
        }
    } else if (auto *finished = std::get_if<shellcommand::Finished>(&event)) {
        lastStatus_ = finished->status;
        wasStopped_ = finished->wasStopped;
        emit outputChanged();
    } else if (auto *failed = std::get_if<shellcommand::FailedToStart>(&event)) {
        failure_ = fromStd(failed->message);
        emit outputChanged();
    }
}

void CommandLineModel::ended()
{
    // The last chunks may still be waiting for their queued decode; they are decoded now so that
    // onFinish finds the full output.
    if (decodePending_)
        decode();
    running_.reset();
    reading_ = {};
    emit outputChanged();
    // The callback is moved out before the call, and running_ is already empty, so onFinish may
    // itself call run and store a new callback.
    if (auto onFinish = std::exchange(onFinish_, {}))
        onFinish();
}

void CommandLineModel::appendOutput(const QByteArray &bytes)
{
    addRaw(bytes);
    decode();
}

void CommandLineModel::addRaw(const QByteArray &bytes)
{
    raw_.append(bytes);
    // The oldest bytes go first: 262,244 bytes lose their first 100. The cut can fall inside a
    // UTF-8 character or a control sequence, whose remainder then shows as text.
    if (raw_.size() > outputLimit) {
        raw_.remove(0, raw_.size() - outputLimit);
        outputWasTrimmed_ = true;
    }
}

void CommandLineModel::decode()
{
    decodePending_ = false;
    output_ = cleanedOutput(raw_);
    emit outputChanged();
}

QString CommandLineModel::cleanedOutput(const QByteArray &raw)
{
    static const QRegularExpression controlSequence(QStringLiteral("\x1b\\[[0-9;?]*[ -/]*[@-~]"));
    QString text = QString::fromUtf8(raw);
    // The search for ESC spares plain output the regular expression. With it, ESC[1;31mred becomes
    // red.
    if (text.contains(QChar(0x1b)))
        text.remove(controlSequence);
    return text;
}

void CommandLineModel::insertText(const QString &word)
{
    // A space is added unless the text is empty or already ends in one: "ls" and "a.txt" give "ls
    // a.txt " with a space ready for the next word.
    const QString separator = text_.isEmpty() || text_.endsWith(u' ') ? QString() : QStringLiteral(" ");
    setText(text_ + separator + word + u' ');
    // Set before the request, because a view that takes the focus at once clears the flag again.
    // If no view does, it stays set for the next show event.
    wantsFocusOnAppear_ = true;
    requestFocus();
}

void CommandLineModel::previousFromHistory()
{
    // The history gets the current text along with the request. When it has no entry to give, the
    // field keeps what it holds.
    if (const auto entry = history_.previous(text_.toStdString()))
        setText(fromStd(*entry));
}

void CommandLineModel::nextFromHistory()
{
    if (const auto entry = history_.next())
        setText(fromStd(*entry));
}

void CommandLineModel::clearHistory()
{
    history_.clear();
    settings_.remove(CommandLineKeys::history);
    emit historyChanged();
}

void CommandLineModel::closeOutput()
{
    if (isRunning())
        return;
    raw_.clear();
    output_.clear();
    decodePending_ = false;
    lastLine_.reset();
    lastStatus_.reset();
    failure_.reset();
    outputWasTrimmed_ = false;
    emit outputChanged();
}

void CommandLineModel::requestFocus()
{
    ++focusRequest_;
    emit focusRequestChanged();
}

void CommandLineModel::setWantsFocusOnAppear(bool wants)
{
    wantsFocusOnAppear_ = wants;
}

void CommandLineModel::requestReturnFocus()
{
    ++returnFocusRequest_;
    emit returnFocusRequestChanged();
}

void CommandLineModel::storeHistory()
{
    // The whole list is written anew each time, in the order history_ holds it.
    UserDefaults::Value entries = UserDefaults::Value::array();
    for (const auto &entry : history_.entries())
        entries.push_back(entry);
    settings_.set(CommandLineKeys::history, std::move(entries));
}

} // namespace corvane
