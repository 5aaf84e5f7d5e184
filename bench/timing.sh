# Sourced by the benchmark scripts.
#
# fastest RUNS COMMAND...: the fastest wall-clock and the fastest processor
# (user + system) time of RUNS runs of the command, as "WALL CPU" in seconds;
# the machine may be busy with other work, so the fastest run is the figure.
# With $fastest_program (bench_fastest, built by the calling script) the
# times are in microseconds; without it the shell's `time` gives
# milliseconds.
fastest() {
    local runs=$1 TIMEFORMAT="%3R %3U %3S"
    shift
    if [[ -n ${fastest_program-} && -x $fastest_program ]]; then
        "$fastest_program" "$runs" "$@"
        return
    fi
    for ((k = 0; k < runs; k++)); do
        { time "$@" > /dev/null 2>&1; } 2>&1
    done | awk 'NR == 1 || $1 < wall { wall = $1 } NR == 1 || $2 + $3 < cpu { cpu = $2 + $3 }
                END { printf "%.4f %.4f", wall, cpu }'
}
