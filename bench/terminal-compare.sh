#!/usr/bin/env bash
# Sets the terminal output filter's speed (build/bench/TerminalFilterBench, 100 MiB of captured colourful
# output) beside the rate at which a terminal session delivers output at all: `ssh -tt` to the test sshd
# running `cat` of 100 MiB of the same output, written to /dev/null, on loopback. The filter must be far
# faster, so that it never limits the terminal.
#
#   bench/terminal-compare.sh       needs a build (scripts/build.sh) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds run both in turn; the median of each is reported. The test servers
# are started when they are not running, and then stopped again at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib=100

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare terminal TerminalFilterBench

bench_make_terminal_output
capture="$root/tests/fixtures/terminal/bash-session.bin"

for ((round = 1; round <= rounds; round++)); do
    record "Corvane filter" "$(CORVANE_BENCH_TERMINAL_CAPTURE="$capture" benchmark_seconds BM_TerminalStreamFilter)"
    record "ssh -tt cat" "$(seconds_of ssh_cat)"
done

bench_report '
size_mib = float(sys.argv[1])
print(f"{size_mib:.0f} MiB of captured terminal output (median of {sys.argv[2]} rounds)")
for key in ("ssh -tt cat", "Corvane filter"):
    print(f"  {key:16} {rows[key]:8.3f} s {size_mib / rows[key]:9.1f} MiB/s")
ratio = rows["ssh -tt cat"] / rows["Corvane filter"]
print(f"  the filter is {ratio:.1f}x as fast as the session delivers")
' "$size_mib" "$rounds"
