#!/usr/bin/env bash
# Compares the diagnostic log's redactor with `sed -E` doing the same four passes over the same 5,000 lines:
# the 30 saved host and user names (ignoring case), paths of two or more components (with their extension),
# IPv4 addresses and secret values up to the end of their line. About 1,700 of the lines hold a sensitive
# text. Each side runs REPEAT times (default 5); the medians, Corvane's lines per second and the ratio
# Corvane / sed are printed (below 1 means Corvane was faster). Needs the RedactorBench target built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup RedactorBench

# The same lines as RedactorBench makes by itself.
/usr/bin/python3 - "$work/lines" <<'PY'
import sys
with open(sys.argv[1], "w") as out:
    for i in range(5000):
        kind = i % 6
        if kind == 0:
            line = f"connect to build-{i % 20}.EXAMPLE.net port 22 try {i}"
        elif kind == 1:
            line = f"signed in as deploy{i % 10} after {i} ms"
        elif kind == 2:
            line = f"copied /home/someone/projects/report-{i}.tar.gz to /srv/backup/"
        elif kind == 3:
            line = f"peer 192.168.{i % 256}.7 closed the data channel {i}"
        elif kind == 4:
            line = f"retrying with Password = hunter{i} and more"
        else:
            line = f"queue item {i} finished in 12 ms"
        out.write(line + "\n")
PY

# Longest first, as the redactor orders them; dots escaped.
{
    for i in $(seq 0 19); do echo "s/build-$i\\.example\\.net/‹redacted›/Ig"; done
    for i in $(seq 0 9); do echo "s/deploy$i/‹redacted›/Ig"; done
} | awk '{ print length($0) "\t" $0 }' | sort -s -rn | cut -f2- >"$work/script.sed"
cat >>"$work/script.sed" <<'SED'
s#(/[^[:space:]/:"']+)+/[^[:space:]/:"'.]+\.([^[:space:]/:"'.]+)/?#‹path›.\2#g
s#(/[^[:space:]/:"']+){2,}/?#‹path›#g
s/\b[0-9]{1,3}(\.[0-9]{1,3}){3}\b/‹address›/g
s/\b(pass(word|phrase)?|secret|token|api[_-]?key|authorization)\b[[:space:]]*[:=].*/\1=‹redacted›/Ig
SED

sed_time=$(median_of "sed -E -f '$work/script.sed' '$work/lines' >/dev/null")
read -r ours_time ours_changed < <(CORVANE_BENCH_LINES="$work/lines" median_of_benchmark "$program" BM_RedactLog changed | paste -sd' ')
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '%-28s %12s %14s\n' "5000 lines" "seconds" "lines/s"
printf '%-28s %12s %14.0f\n' "sed -E, same passes" "$sed_time" "$(awk -v t="$sed_time" 'BEGIN { print 5000 / t }')"
printf '%-28s %12s %14.0f   (%s lines changed)\n' "Corvane Redactor" "$ours_time" \
    "$(awk -v t="$ours_time" 'BEGIN { print 5000 / t }')" "$ours_changed"
printf 'ratio Corvane / sed: %s\n' "$(ratio "$ours_time" "$sed_time")"
