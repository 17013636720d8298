#!/usr/bin/env bash
# Prints the two figures of the application's include direction: the includes from a lower folder of Corvane/
# into Corvane/App/ (the composition root and start-up, which nothing below it should need), and the pairs of
# Corvane/ folders that include each other. A folder is the first folder below Corvane/; the entry files at
# its root are the top and count as no folder.
#   scripts/include-direction.sh             the two figures
#   scripts/include-direction.sh -v          the includes into App/ and the pairs first, each with its files
#   scripts/include-direction.sh --check     fails when a figure is above scripts/include-direction.baseline
#   scripts/include-direction.sh --update    writes today's figures into the baseline
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
baseline="$root/scripts/include-direction.baseline"
mode="${1:-}"
case "$mode" in
    "" | -v | --check | --update) ;;
    *)
        echo "usage: scripts/include-direction.sh [-v | --check | --update]" >&2
        exit 2
        ;;
esac

# One line an include: "<including folder> <included folder> <file>:<line> <included path>". Includes are
# written from the repository root ("Corvane/App/AppModel.h"); a relative one is resolved against its file's
# folder, then against Corvane/.
# The application's sources: those under version control, or every one below Corvane/ outside a checkout.
sources() {
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$root" ls-files -z -- 'Corvane/*.h' 'Corvane/*.cpp'
    else
        (cd "$root" && find Corvane -name '*.h' -print0 -o -name '*.cpp' -print0)
    fi
}
edges="$(cd "$root" && sources |
    xargs -0 grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' | awk -v root="$root" '
    function folderOf(path,    parts, n) {
        n = split(path, parts, "/")
        return (n >= 3 && parts[1] == "Corvane") ? parts[2] : ""
    }
    function exists(path) { return (system("test -e \"" root "/" path "\"") == 0) }
    {
        split($0, fields, ":")
        file = fields[1]; line = fields[2]
        match($0, /"[^"]+"/); target = substr($0, RSTART + 1, RLENGTH - 2)
        if (target !~ /^Corvane\//) {
            base = file; sub(/\/[^\/]*$/, "", base)
            if (exists(base "/" target)) target = base "/" target
            else if (exists("Corvane/" target)) target = "Corvane/" target
            else next
            while (target ~ /\/\.\.\//) sub(/[^\/]+\/\.\.\//, "", target)
        }
        from = folderOf(file); to = folderOf(target)
        if (from != "" && to != "" && from != to) print from, to, file ":" line, target
    }')"

intoApp="$(awk '$2 == "App"' <<<"$edges")"
appCount=$(grep -c . <<<"$intoApp" || true)
# A pair counts once, however many includes run each way; listed as "A <-> B (n, m)".
pairs="$(awk '{ count[$1 " " $2]++ }
    END {
        for (key in count) {
            split(key, ab, " ")
            if (ab[1] < ab[2] && ((ab[2] " " ab[1]) in count))
                print ab[1] " <-> " ab[2] " (" count[key] ", " count[ab[2] " " ab[1]] ")"
        }
    }' <<<"$edges" | sort)"
pairCount=$(grep -c . <<<"$pairs" || true)

if [[ "$mode" == -v ]]; then
    echo "Includes into App/ from lower folders:"
    awk 'NF { print "  " $3 " -> " $4 }' <<<"$intoApp" | sort
    echo "Folders that include each other (includes each way):"
    awk 'NF { print "  " $0 }' <<<"$pairs"
fi
echo "includes into App/ from lower folders: $appCount"
echo "pairs of folders that include each other: $pairCount"

if [[ "$mode" == --update ]]; then
    {
        echo "# The include-direction figures the test command lets fall, never rise (scripts/include-direction.sh)."
        echo "app-includes $appCount"
        echo "mutual-pairs $pairCount"
    } >"$baseline"
    echo "include-direction: baseline written to scripts/include-direction.baseline"
elif [[ "$mode" == --check ]]; then
    allowedApp=$(awk '$1 == "app-includes" { print $2 }' "$baseline")
    allowedPairs=$(awk '$1 == "mutual-pairs" { print $2 }' "$baseline")
    status=0
    if ((appCount > allowedApp)); then
        echo "include-direction: $appCount includes into App/ from lower folders, more than the $allowedApp allowed;" \
             "move what they need out of App/ (scripts/include-direction.sh -v lists them)" >&2
        status=1
    fi
    if ((pairCount > allowedPairs)); then
        echo "include-direction: $pairCount pairs of folders include each other, more than the $allowedPairs allowed;" \
             "scripts/include-direction.sh -v lists them" >&2
        status=1
    fi
    if ((status == 0 && (appCount < allowedApp || pairCount < allowedPairs))); then
        echo "include-direction: the figures fell below the baseline ($allowedApp, $allowedPairs); lower it with" \
             "scripts/include-direction.sh --update and commit scripts/include-direction.baseline"
    fi
    exit "$status"
fi
