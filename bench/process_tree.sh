# Shell functions the benchmarks share: sums over a process and all its
# descendants. Source it; every function is exported for `bash -c` children.

# The pids of the tree below and including $1, one per line.
tree_pids() {
    local pids=("$1") next
    while ((${#pids[@]})); do
        printf '%s\n' "${pids[@]}"
        next=()
        for p in "${pids[@]}"; do
            next+=($(pgrep -P "$p" || true))
        done
        pids=("${next[@]}")
    done
}

# tree_sum PID FILE AWK: the sum over the tree of what AWK prints from
# /proc/<pid>/FILE (0 for a process that is already gone).
tree_sum() {
    local total=0 value
    for p in $(tree_pids "$1"); do
        value=$(awk "$3" "/proc/$p/$2" 2>/dev/null || echo 0)
        total=$((total + ${value:-0}))
    done
    echo "$total"
}

# Proportional set size, in KiB.
tree_pss() { tree_sum "$1" smaps_rollup '/^Pss:/ {print $2}'; }
# User plus system CPU time, in clock ticks.
tree_ticks() { tree_sum "$1" stat '{print $14 + $15}'; }

export -f tree_pids tree_sum tree_pss tree_ticks
