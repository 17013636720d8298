#!/usr/bin/env bash
# Sets a whole terminal session of the application (build/bench/TerminalWindowBench: the SSH shell channel,
# the session's filter and the terminal view on an offscreen screen) beside `ssh -tt` to the test sshd, each
# running `cat` of the same 50 MiB of captured terminal output, the one into the window, the other to
# /dev/null, on loopback. Also gives the shares of the filter, of the view's screen (libvterm's parsing and
# the scrollback) and of the view's drawing in the session's time.
#
#   bench/terminal-window-compare.sh     needs a build (scripts/build.sh) and root, for the test servers
#
# CORVANE_BENCH_ROUNDS (default 3) rounds run both in turn; the median of each is reported. The test servers
# are started when they are not running, and then stopped again at the end.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib=50

# shellcheck source=bench/ssh-bench-setup.sh
source "$root/bench/ssh-bench-setup.sh"
bench_prepare terminal-window TerminalWindowBench

bench_make_terminal_output
export CORVANE_BENCH_TERMINAL_FILE="$terminal_output"

# One run of the program: the session's seconds, its paints' seconds, the filter's and the screen's.
window_run() {
    "$program" --benchmark_format=json | "$python" -c 'import json,sys
rows = {b["name"].split("/")[0]: b for b in json.load(sys.stdin)["benchmarks"]}
for b in rows.values():
    if "error_message" in b: sys.exit("terminal-window-compare: " + b["error_message"])
session = rows["BM_TerminalSessionCat"]
print(session["real_time"] / 1000, session["paint_seconds"],
      rows["BM_TerminalFilterOnly"]["real_time"] / 1000, rows["BM_TerminalFilterAndScreen"]["real_time"] / 1000)'
}

for ((round = 1; round <= rounds; round++)); do
    read -r session paint filter screen < <(window_run)
    record "Corvane window" "$session"
    record "drawing" "$paint"
    record "filter" "$filter"
    record "filter+screen" "$screen"
    record "ssh -tt cat" "$(seconds_of ssh_cat)"
done

bench_report '
size_mib = float(sys.argv[1])
print(f"{size_mib:.0f} MiB of captured terminal output through cat on loopback (median of {sys.argv[2]} rounds)")
for key in ("ssh -tt cat", "Corvane window"):
    print(f"  {key:16} {rows[key]:8.3f} s {size_mib / rows[key]:9.1f} MiB/s")
window = rows["Corvane window"]
ratio = window / rows["ssh -tt cat"]
filter_share = rows["filter"] / window
drawing_share = rows["drawing"] / window
print(f"  the window takes {ratio:.2f}x the time of ssh -tt to /dev/null")
print(f"  shares of the window time: filter {filter_share:.1%}, drawing {drawing_share:.1%}, "
      f"the rest (the channel, libvterm and the scrollback) {1 - filter_share - drawing_share:.1%}")
offline_filter = rows["filter"]
offline_screen = rows["filter+screen"]
print(f"  the same bytes here without the network: filter {offline_filter:.3f} s, "
      f"filter and screen {offline_screen:.3f} s")
' "$size_mib" "$rounds"
