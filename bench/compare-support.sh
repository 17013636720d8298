# Shared by the comparison scripts (sourced): medians of timed runs. The caller sets `repeat` (how many
# runs) and `work` (a scratch folder).

# The benchmark programs are not part of the default build: build them (or bring them up to date) first.
CORVANE_BUILD_DIR="${CORVANE_BUILD_DIR:-$root/build}" "$root/scripts/build.sh" bench >&2

# shellcheck source=bench/cpu-seconds.sh
source "$root/bench/cpu-seconds.sh"

now_ns() { date +%s%N; }

# The median of the numbers on standard input, one a line.
median_line() { sort -g | awk '{ t[NR] = $1 } END { printf "%.6f\n", t[int((NR + 1) / 2)] }'; }

# Median wall time in seconds of `repeat` runs of a shell command. With FOLDER, that folder is emptied and
# synced before each run, untimed: for commands that write a tree. The median processor seconds (user +
# system) of the runs go to $work/cpu, for last_cpu.
median_of() {
    local times=() cpus=() start end
    for _ in $(seq "$repeat"); do
        if [[ -n "${2:-}" ]]; then
            rm -rf "$2" && mkdir "$2" && sync
        fi
        start=$(now_ns)
        cpu_seconds_to "$work/cpu-run" bash -c "$1"
        end=$(now_ns)
        times+=("$((end - start))")
        cpus+=("$(cat "$work/cpu-run")")
    done
    printf '%s\n' "${cpus[@]}" | median_line >"$work/cpu"
    printf '%s\n' "${times[@]}" | awk '{ print $1 / 1e9 }' | median_line
}

# The processor seconds that the last median_of or median_of_benchmark noted.
last_cpu() { cat "$work/cpu"; }

# Median real time in seconds of the benchmark NAME of PROGRAM over `repeat` repetitions; with COUNTER (and
# more), one more line for each gives that user counter of the first repetition. The processor seconds of the
# whole program divided by `repeat` go to $work/cpu, for last_cpu.
median_of_benchmark() {
    local program="$1" name="$2"
    cpu_seconds_to "$work/cpu-run" "$program" --benchmark_filter="^$name/" --benchmark_repetitions="$repeat" \
        --benchmark_format=json --benchmark_out_format=json --benchmark_out="$work/result.json" >/dev/null
    awk -v s="$(cat "$work/cpu-run")" -v n="$repeat" 'BEGIN { printf "%.3f\n", s / n }' >"$work/cpu"
    /usr/bin/python3 - "$work/result.json" "${@:3}" <<'PY'
import json, statistics, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("run_type") == "iteration"]
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
print("%.6f" % statistics.median(b["real_time"] * scale[b["time_unit"]] for b in runs))
for counter in sys.argv[2:]:
    print(int(runs[0][counter]))
PY
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

# Sets `program` to the benchmark program NAME of the build (CORVANE_BUILD_DIR, default build/), stopping with
# a hint when it is missing, and `work` to a scratch folder under $TMPDIR removed when the script exits. The
# caller has set `root` to the repository.
bench_setup() {
    program="${CORVANE_BUILD_DIR:-$root/build}/bench/$1"
    if [[ ! -x "$program" ]]; then
        echo "missing $program: the build made no such benchmark program" >&2
        exit 1
    fi
    work="$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-XXXXXX")"
    trap 'rm -rf "$work"' EXIT
}

# Makes the folder FOLDER holding COUNT empty files named entry-000001 and on (a suffix SUFFIX appended).
make_empty_entries() {
    mkdir -p "$1"
    (cd "$1" && seq -f "entry-%06g${3:-}" 1 "$2" | xargs touch)
}

# Makes the folder ROOT holding COUNT text files of 1-40 KB ("folder 000/file 00000.txt", 200 to a folder) and
# "large.bin" of LARGE bytes (half text, half random); with ENTRY100 set, also the 100 MiB "entry100.bin"
# (half text, half random). The text is the same for the same arguments.
make_text_tree() {
    /usr/bin/python3 - "$1" "$2" "$3" "${4:-}" <<'PY'
import os, random, sys
root, small, large, entry100 = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
random.seed(72)
words = [w.encode() for w in "alpha beta gamma delta epsilon report invoice summary 2024 total".split()]
for i in range(small):
    folder = os.path.join(root, "folder %03d" % (i // 200))
    os.makedirs(folder, exist_ok=True)
    size = random.randint(1024, 40960)
    line = b" ".join(random.choice(words) for _ in range(12)) + b"\n"
    with open(os.path.join(folder, "file %05d.txt" % i), "wb") as f:
        f.write((line * (size // len(line) + 1))[:size])
if entry100:
    with open(os.path.join(root, "entry100.bin"), "wb") as f:
        f.write(b"".join(b"row %d of the 100 MiB entry\n" % n for n in range(2_000_000))[: 50 << 20])
        f.write(os.urandom(50 << 20))
with open(os.path.join(root, "large.bin"), "wb") as f:
    block = b"".join(b"line %d of the large file\n" % n for n in range(40000))
    written = 0
    while written < large // 2:
        f.write(block)
        written += len(block)
    f.write(os.urandom(large - written))
PY
}
