#!/usr/bin/env bash
# Compares the pictures of the thumbnail layout with gdk-pixbuf-thumbnailer on the same 500 photos (half JPEG
# 1280x960, half PNG 800x600, made by ThumbnailBench in the work folder):
#   first show: every picture read, scaled to fit 160 pixels (the offscreen screen's ratio is 1) on the
#               background helper and cached, against gdk-pixbuf-thumbnailer -s 160 making the same 500
#               thumbnails, one process per file, as many at once as there are processors;
#   cache hits: the same 500 pictures asked for again.
# Each side is timed REPEAT times (default 5) and the median is printed, with the ratio Corvane / thumbnailer
# (below 1 means Corvane was faster). Needs a built tree and gdk-pixbuf-thumbnailer (libgdk-pixbuf2.0-bin).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
repeat="${REPEAT:-5}"

source "$root/bench/compare-support.sh"
bench_setup ThumbnailBench
if ! command -v gdk-pixbuf-thumbnailer >/dev/null; then
    echo "gdk-pixbuf-thumbnailer is missing: install libgdk-pixbuf2.0-bin" >&2
    exit 1
fi

export CORVANE_BENCH_PICTURES="$work/pictures"
first_time=$(median_of_benchmark "$program" BM_FirstShow pictures)
hit_time=$(median_of_benchmark "$program" BM_CacheHits pictures)
shown=$(sed -n 2p <<<"$first_time")
first_time=$(head -1 <<<"$first_time")
hit_time=$(head -1 <<<"$hit_time")

mkdir -p "$work/thumbnails"
thumbnailer_time=$(median_of "cd '$work/pictures' && ls | xargs -P '$(nproc)' -I{} \
    gdk-pixbuf-thumbnailer -s 160 '{}' '$work/thumbnails/{}.png'")
made=$(ls "$work/thumbnails" | wc -l)

printf '\n%-40s %-14s %s\n' "500 pictures" "seconds" "ratio to gdk-pixbuf-thumbnailer (${thumbnailer_time} s, ${made} made)"
printf '%-40s %-14s %.3f\n' "first show (${shown} pictures)" "$first_time" "$(ratio "$first_time" "$thumbnailer_time")"
printf '%-40s %-14s %.5f\n' "cache hits" "$hit_time" "$(ratio "$hit_time" "$thumbnailer_time")"
