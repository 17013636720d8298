#!/bin/sh
# Times the application's start with 20 saved tabs (AppStartBench) beside `ls -la` of the same 20 folders.
# Usage: bench/app-start-compare.sh [build folder]
set -eu
build=${1:-build}
CORVANE_BUILD_DIR="$build" "$(dirname "$0")/../scripts/build.sh" bench >&2
output=$(QT_QPA_PLATFORM=offscreen "$build/bench/AppStartBench" 2>/dev/null)
echo "$output"
root=$(echo "$output" | awk '/BM_LaunchUntil20TabsListed/ {print $NF}')
start=$(date +%s%N)
for run in 1 2 3 4 5 6 7 8 9 10; do
    for folder in "$root"/home/folder-*; do ls -la "$folder" >/dev/null; done
done
end=$(date +%s%N)
echo "ls -la of the 20 folders: $(( (end - start) / 10000000 )) ms per run of 20"
rm -rf "$root"
