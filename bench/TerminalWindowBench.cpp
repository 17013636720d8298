// A terminal session of the application under load: `cat` of CORVANE_BENCH_TERMINAL_FILE (50 MiB of
// captured terminal output, on the test sshd's machine) through the SSH shell channel, the session's model
// with its filter and the terminal view on an offscreen screen, until the output ends. Beside it, the same
// bytes on this machine through the filter alone and through the filter and the view's screen, and the
// view's paints counted and timed during the session, so that the comparison script can give each its
// share. bench/terminal-window-compare.sh sets the session beside `ssh -tt … cat` to /dev/null.

#include "BenchSupport.h"

#include "Corvane/Connections/ConnectionModel.h"
#include "Corvane/Interaction/InteractionCenter.h"
#include "Corvane/Terminal/TerminalModel.h"
#include "Corvane/Terminal/TerminalShellOpener.h"
#include "Corvane/Terminal/TerminalView.h"
#include "SQLiteStore/SQLiteStateStore.h"
#include "SQLiteStore/SQLiteTrustStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

constexpr std::size_t chunkSize = 64u << 10;

std::string required(const char *variable)
{
    const char *value = bench::environmentValue(variable);
    if (!value)
        throw std::runtime_error(std::string(variable) + " is not set: run bench/terminal-window-compare.sh");
    return value;
}

QApplication &application()
{
    static int argc = 1;
    static char name[] = "TerminalWindowBench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the application's background workers may still hold it when the process exits.
    static QApplication *instance = new QApplication(argc, argv);
    return *instance;
}

// A terminal view that times its own paints.
class TimedView : public TerminalView {
public:
    std::int64_t paints = 0;
    std::int64_t paintNanoseconds = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QElapsedTimer timer;
        timer.start();
        TerminalView::paintEvent(event);
        paintNanoseconds += timer.nsecsElapsed();
        ++paints;
    }
};

// Runs the event loop until `done`; false after two minutes without.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer patience;
    patience.start();
    while (!done()) {
        if (patience.elapsed() > 120'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

bool showsPrompt(const TerminalView &view)
{
    for (std::int64_t line = view.screen().screenTop(); line < view.screen().endLine(); ++line)
        if (view.screen().lineText(line).endsWith(QLatin1Char('$')))
            return true;
    return false;
}

void BM_TerminalSessionCat(benchmark::State &state)
{
    application();
    const std::string file = required("CORVANE_BENCH_TERMINAL_FILE");
    bench::ScratchFolder folder;
    const auto database = folder.path() / "trust.sqlite";
    {
        SQLiteStateStore migrated(database);
    }
    InteractionCenter center;
    QObject::connect(&center, &InteractionCenter::tokenChanged, &center, [&] {
        if (!center.pending())
            return;
        const std::int64_t token = center.token();
        QTimer::singleShot(0, &center, [&center, token] {
            center.answer(InteractionAnswer{answer::AcceptHostKeyPermanently{}}, token);
        });
    });
    ConnectionModel connections(std::make_shared<SQLiteTrustStore>(database), center);
    ConnectionProfile profile(
        {.id = Uuid::random(),
         .name = "Bench",
         .endpoint = Endpoint{required("CORVANE_TEST_SSH_HOST"),
                              std::stoll(required("CORVANE_TEST_SSH_PORT")), TransferProtocol::sftp},
         .username = required("CORVANE_TEST_SSH_USER"),
         .authMethod = AuthMethod::privateKey,
         .remotePath = ""});
    profile.privateKeyPath = required("CORVANE_TEST_SSH_KEY_ED25519");

    std::int64_t paints = 0;
    double paintSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TerminalModel terminal(profile);
        TimedView view;
        view.resize(900, 560);
        view.show();
        QObject::connect(&view, &TerminalView::bytesToSend, &terminal, [&](const QByteArray &bytes) {
            terminal.send(std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                    static_cast<std::size_t>(bytes.size())));
        });
        QObject::connect(&view, &TerminalView::sizeChanged, &terminal, &TerminalModel::resize);
        terminal.setView(&view);
        terminal.resize(view.columns(), view.rows());
        QFuture<void> settled = terminal.start(connectionShellOpener(connections, profile));
        if (!waitFor([&] { return settled.isFinished(); })) {
            state.SkipWithError("the shell did not open");
            return;
        }
        if (terminal.status().kind != TerminalModel::Status::Kind::open) {
            state.SkipWithError("no shell");
            return;
        }
        // The prompt first, so that only the output is timed.
        if (!waitFor([&] { return showsPrompt(view); })) {
            state.SkipWithError("no prompt");
            return;
        }
        view.paints = 0;
        view.paintNanoseconds = 0;
        const std::string command = "exec cat " + file + "\r";
        state.ResumeTiming();
        terminal.send(std::span(reinterpret_cast<const std::uint8_t *>(command.data()), command.size()));
        const bool ended = waitFor([&] { return terminal.status().isClosed(); });
        state.PauseTiming();
        if (!ended) {
            state.SkipWithError("the output did not end");
            return;
        }
        paints += view.paints;
        paintSeconds += double(view.paintNanoseconds) / 1e9;
        state.ResumeTiming();
    }
    state.counters["paints"] = benchmark::Counter(double(paints), benchmark::Counter::kAvgIterations);
    state.counters["paint_seconds"] = benchmark::Counter(paintSeconds, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerminalSessionCat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

std::string localCopy()
{
    std::ifstream in(required("CORVANE_BENCH_TERMINAL_FILE"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same bytes through the filter alone, in the chunks the shell hands over.
void BM_TerminalFilterOnly(benchmark::State &state)
{
    const std::string bytes = localCopy();
    const auto span = std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    for (auto _ : state) {
        TerminalStreamFilter filter;
        for (std::size_t at = 0; at < span.size(); at += chunkSize)
            benchmark::DoNotOptimize(filter.filter(span.subspan(at, std::min(chunkSize, span.size() - at))));
    }
}
BENCHMARK(BM_TerminalFilterOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same bytes through the model's filter into the view's screen, without painting.
void BM_TerminalFilterAndScreen(benchmark::State &state)
{
    application();
    const std::string bytes = localCopy();
    const auto span = std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    for (auto _ : state) {
        TerminalModel terminal(
            ConnectionProfile({.id = Uuid::random(),
                               .name = "Bench",
                               .endpoint = Endpoint{"127.0.0.1", 22, TransferProtocol::sftp},
                               .username = "bench",
                               .remotePath = ""}));
        TerminalView view;
        view.resize(900, 560);
        terminal.setView(&view);
        for (std::size_t at = 0; at < span.size(); at += chunkSize)
            terminal.receive(span.subspan(at, std::min(chunkSize, span.size() - at)));
    }
}
BENCHMARK(BM_TerminalFilterAndScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
} // namespace corvane
