/*
 * Runs one shell session for the GUI thread. start() asks for a shell, and its continuation stores
 * it and starts the pump, a thread that reads chunks and posts them back to receive(), which
 * filters them and feeds the view or early_. The shared Pump carries the stop request and the
 * count of posted bytes, and it outlives the model if the thread still holds it. close() may come
 * at any point, so the posted steps check the model, the stop or the status before they act.
 */
#include "Corvane/Terminal/TerminalModel.h"

#include "Corvane/Terminal/TerminalView.h"
#include "Corvane/Threads/ThreadHandOver.h"
#include "SFTPAdapter/DetachedThread.h"
#include "TransferCore/IgnoredFailure.h"
#include "TransferCore/UnicodeText.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>

namespace corvane {

namespace {

// Output posted to the GUI thread and not yet taken there, above which the pump waits.
constexpr std::size_t inFlightLimit = 512 * 1024;

QString cleanedTitle(const QString &reported)
{
    QString kept;
    qsizetype scalars = 0;
    // Counting whole scalars and not UTF-16 units keeps a surrogate pair from being cut in half;
    // skipped control characters do not use up the limit.
    for (const char32_t scalar : reported.toUcs4()) {
        if (isControlCharacter(scalar))
            continue;
        if (scalars == TerminalModel::titleLimit)
            break;
        kept += QString::fromUcs4(&scalar, 1);
        ++scalars;
    }
    return kept;
}

} // namespace

// What the pump thread shares with the GUI thread: its stop, and the bytes posted but not yet taken.
struct TerminalModel::Pump {
    std::stop_source stop;
    std::mutex lock;
    std::condition_variable_any taken;
    std::size_t inFlight = 0;

    void take(std::size_t count)
    {
        {
            // The count changes under the lock that the pump's wait uses, so the pump cannot miss
            // the wake-up between its test and its sleep.
            std::lock_guard guard(lock);
            inFlight -= count;
        }
        taken.notify_all();
    }
};

TerminalModel::TerminalModel(ConnectionProfile profile, QObject *parent)
    : QObject(parent), id_(Uuid::random()), profile_(std::move(profile)),
      title_(QString::fromStdString(profile_.name))
{}

TerminalModel::~TerminalModel()
{
    close();
}

void TerminalModel::setStatus(Status status)
{
    if (status == status_)
        return;
    status_ = std::move(status);
    emit statusChanged();
}

QFuture<void> TerminalModel::start(ShellOpener opener)
{
    // The size asked for is remembered, because resize() may change columns_ and rows_ before the
    // shell comes.
    const int columns = columns_;
    const int rows = rows_;
    // The answer may come after the model has gone: it is taken on the application object, and a shell that
    // finds no model, or a closed one, is closed there.
    return opener(columns, rows)
        .then(QCoreApplication::instance(),
              [model = QPointer<TerminalModel>(this), columns, rows](Opened opened) {
                  if (!opened.shell) {
                      if (model && !model->status_.isClosed())
                          model->setStatus(
                              Status::closed(opened.message.value_or(tr("Could not open a terminal."))));
                      return;
                  }
                  if (!model || model->status_.isClosed()) {
                      opened.shell->close();
                      return;
                  }
                  model->shell_ = std::move(opened.shell);
                  // If 100 by 30 was asked for and the view has become 120 by 40 since, resize()
                  // had no shell to tell, so the shell learns it here.
                  if (model->columns_ != columns || model->rows_ != rows)
                      model->shell_->resize(model->columns_, model->rows_);
                  model->setStatus({Status::Kind::open, std::nullopt});
                  model->startPump();
              });
}

void TerminalModel::startPump()
{
    auto pump = std::make_shared<Pump>();
    pump_ = pump;
    // Marks this pump's end message, so that outputEnded can ignore one from an earlier pump.
    const std::uint64_t serial = ++pumpSerial_;
    QPointer<TerminalModel> model(this);
    try {
        startDetachedThread("app.corvane.terminal", 0, [shell = shell_, pump, model, serial] {
            const std::stop_token stop = pump->stop.get_token();
            for (;;) {
                {
                    std::unique_lock guard(pump->lock);
                    // Returns false when a stop is requested while the count is still at the
                    // limit, so a waiting pump ends too.
                    if (!pump->taken.wait(guard, stop, [&] { return pump->inFlight < inFlightLimit; }))
                        break;
                }
                auto chunk = shell->nextOutput(stop);
                if (!chunk)
                    break;
                {
                    // Counted before the chunk is posted: the GUI thread could otherwise take it
                    // first and push the unsigned count below zero.
                    std::lock_guard guard(pump->lock);
                    pump->inFlight += chunk->size();
                }
                postToApplication([model, pump, chunk = std::move(*chunk)] {
                    // Taken off the count even when the model has gone or the session was stopped,
                    // since the pump may be waiting for room.
                    pump->take(chunk.size());
                    if (model && !pump->stop.stop_requested())
                        model->receive(chunk);
                });
            }
            // Posted after the last chunk, by the same way, and reached on a stop as well as at
            // the end of the output.
            postToApplication([model, serial] {
                if (model)
                    model->outputEnded(serial);
            });
        });
    } catch (const std::system_error &) {
        logCurrentFailure("Terminal", "the shell's reader could not be started, so the terminal closes");
        close();
    }
}

void TerminalModel::outputEnded(std::uint64_t pump)
{
    if (pump != pumpSerial_ || status_.isClosed())
        return;
    setStatus(Status::closed());
}

void TerminalModel::receive(std::span<const std::uint8_t> bytes)
{
    // The filter runs with or without a view, so early_ holds filtered bytes and setView feeds
    // them without filtering again.
    const Bytes filtered = filter_.filter(bytes);
    if (filtered.empty())
        return;
    if (view_) {
        view_->feed(filtered);
        return;
    }
    early_.append(reinterpret_cast<const char *>(filtered.data()), static_cast<qsizetype>(filtered.size()));
    // The oldest bytes go first: 100 bytes over the limit remove 100 from the front.
    if (early_.size() > earlyLimit)
        early_.remove(0, early_.size() - earlyLimit);
}

void TerminalModel::setView(TerminalView *view)
{
    view_ = view;
    if (!view_ || early_.isEmpty())
        return;
    // Emptied before the feed, so the same bytes are not fed to a later view again.
    const QByteArray waiting = std::exchange(early_, QByteArray());
    view_->feed(std::span(reinterpret_cast<const std::uint8_t *>(waiting.constData()),
                          static_cast<std::size_t>(waiting.size())));
}

void TerminalModel::send(std::span<const std::uint8_t> bytes)
{
    if (shell_ && !bytes.empty())
        shell_->send(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

void TerminalModel::resize(int columns, int rows)
{
    columns_ = columns;
    rows_ = rows;
    if (shell_)
        shell_->resize(columns, rows);
}

void TerminalModel::setTitle(const QString &reported)
{
    const QString cleaned = cleanedTitle(reported);
    const QString name = QString::fromStdString(profile_.name);
    const QString title = cleaned.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + cleaned;
    if (title == title_)
        return;
    title_ = title;
    emit titleChanged();
}

void TerminalModel::close()
{
    // The stop comes first, so chunks already posted are dropped when they arrive. The shell is
    // taken out of shell_ and the status set before shell->close(), so a slot on statusChanged
    // that calls close() again finds nothing left to do.
    if (pump_)
        pump_->stop.request_stop();
    pump_.reset();
    const std::shared_ptr<InteractiveShell> shell = std::exchange(shell_, nullptr);
    if (!status_.isClosed())
        setStatus(Status::closed());
    if (shell)
        shell->close();
}

} // namespace corvane
