// Redacting a diagnostic log: 5,000 lines holding about 1,000 sensitive texts (saved hosts and user names),
// paths, addresses and secrets, through one Redactor made from 20 hosts and 10 user names. The lines come
// from the file named by CORVANE_BENCH_LINES (one a line, as bench/redaction-compare.sh writes them) or are
// made here the same way; the hosts and users are those the script uses.

#include "BenchSupport.h"

#include "TransferCore/Diagnostics/Redactor.h"

#include <string>
#include <vector>

namespace corvane {
namespace {

std::vector<std::string> hosts()
{
    std::vector<std::string> values;
    for (int i = 0; i < 20; ++i)
        values.push_back("build-" + std::to_string(i) + ".example.net");
    return values;
}

std::vector<std::string> users()
{
    std::vector<std::string> values;
    for (int i = 0; i < 10; ++i)
        values.push_back("deploy" + std::to_string(i));
    return values;
}

// Five kinds of line in turn: a host, a user, a path, an address, a secret; every fifth line is plain.
std::vector<std::string> makeLines()
{
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 6) {
        case 0:
            lines.push_back("connect to build-" + std::to_string(i % 20) + ".EXAMPLE.net port 22 try " + n);
            break;
        case 1:
            lines.push_back("signed in as deploy" + std::to_string(i % 10) + " after " + n + " ms");
            break;
        case 2:
            lines.push_back("copied /home/someone/projects/report-" + n + ".tar.gz to /srv/backup/");
            break;
        case 3:
            lines.push_back("peer 192.168." + std::to_string(i % 256) + ".7 closed the data channel " + n);
            break;
        case 4:
            lines.push_back("retrying with Password = hunter" + n + " and more");
            break;
        default:
            lines.push_back("queue item " + n + " finished in 12 ms");
            break;
        }
    }
    return lines;
}

void BM_RedactLog(benchmark::State &state)
{
    const std::vector<std::string> lines = bench::linesFromEnvironment("CORVANE_BENCH_LINES", makeLines);
    const Redactor redactor(hosts(), users());
    std::size_t redacted = 0;
    for (auto _ : state) {
        redacted = 0;
        for (const std::string &line : lines)
            redacted += redactor.redact(line) != line;
        benchmark::DoNotOptimize(redacted);
    }
    state.counters["changed"] = double(redacted);
    state.counters["lines/s"] =
        benchmark::Counter(double(lines.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RedactLog)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace corvane
