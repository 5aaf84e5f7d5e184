# Sourced by the benchmark scripts.
#
# fastest RUNS COMMAND...: the fastest wall-clock and the fastest processor
# (user + system) time of RUNS runs of the command, as "WALL CPU" in seconds;
# the machine may be busy with other work, so the fastest run is the figure.
fastest() {
    local runs=$1 TIMEFORMAT="%3R %3U %3S"
    shift
    for ((k = 0; k < runs; k++)); do
        { time "$@" > /dev/null 2>&1; } 2>&1
    done | awk 'NR == 1 || $1 < wall { wall = $1 } NR == 1 || $2 + $3 < cpu { cpu = $2 + $3 }
                END { printf "%.4f %.4f", wall, cpu }'
}
