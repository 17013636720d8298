# shellcheck shell=bash
# Shared by the comparison scripts (sourced): the processor time a command costs, so that a figure says what
# the work costs where the processor is the limit (a two-core machine), not only how long it took here.

# Runs CMD... in a subshell, its output left as it is, and writes to FILE the processor seconds (user +
# system) that the subshell and every process it waited for used: the client side of a transfer only, since
# a server is no child of the command. Returns CMD's status.
cpu_seconds_to() {
    local file=$1
    shift
    (
        status=0
        "$@" || status=$?
        times >"$file.times"
        awk '{ for (i = 1; i <= NF; i++) { split($i, part, /[ms]/); total += part[1] * 60 + part[2] } }
             END { printf "%.3f\n", total }' "$file.times" >"$file"
        rm -f "$file.times"
        exit "$status"
    )
}

# Processor seconds per GiB: SECONDS spent on MIB mebibytes.
cpu_per_gib() { awk -v s="$1" -v m="$2" 'BEGIN { printf "%.2f\n", s * 1024 / m }'; }
