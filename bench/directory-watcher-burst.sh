#!/usr/bin/env bash
# Creates many files (10,000 unless given) in a watched folder while `inotifywait -m` listens to the same
# folder, and prints both counts: the raw inotify events against the callbacks of our folder watcher,
# which coalesces bursts (one call at once, then at most one per 0.7 s while the burst lasts).
# Usage: bench/directory-watcher-burst.sh [COUNT]   (needs inotify-tools and a built build/bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CORVANE_BUILD_DIR:-$root/build}"
CORVANE_BUILD_DIR="$build" "$(dirname "$0")/../scripts/build.sh" bench >&2
count="${1:-10000}"
counter="$build/bench/DirectoryWatcherCount"
[[ -x "$counter" ]] || { echo "build $counter first (cmake --build build --target DirectoryWatcherCount)" >&2; exit 1; }
command -v inotifywait >/dev/null || { echo "inotifywait is missing (Debian package inotify-tools)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
folder="$work/watched"
mkdir "$folder"

# Both listen to the same kinds of change.
inotifywait -m -q -e create,delete,moved_from,moved_to,modify,attrib,delete_self,move_self \
    --format '%e %f' "$folder" >"$work/events" 2>"$work/inotifywait.log" &
pids+=($!)
"$counter" "$folder" 3000 >"$work/callbacks" &
counter_pid=$!
pids+=("$counter_pid")
# inotifywait -q says nothing when ready: give both a moment, and wait for our watcher to say it stands.
for _ in $(seq 100); do grep -q '^watching' "$work/callbacks" 2>/dev/null && break; sleep 0.05; done
sleep 0.5

start=$(date +%s.%N)
for ((i = 0; i < count; i++)); do
    printf 'x' >"$folder/file-$i"
done
end=$(date +%s.%N)

wait "$counter_pid" || true
sleep 0.2
callbacks=$(sed -n 's/^callbacks //p' "$work/callbacks")
events=$(wc -l <"$work/events")
printf '%d files written in %.2f s: inotify events %d, watcher callbacks %s\n' \
    "$count" "$(awk "BEGIN { print $end - $start }")" "$events" "${callbacks:-none}"
