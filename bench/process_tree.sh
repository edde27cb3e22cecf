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

# Where the tree's PSS lies, in MiB, as one word: per process name, and for each
# name how much is private memory (heaps: decoded images, the DOM, scripts), shared
# memory (memfd or /dev/shm: painted tiles and buffers handed between processes)
# and mapped files (libraries, fonts). E.g. "WebKitWebProces:312(anon=290,shm=20,file=2)".
tree_pss_by_kind() {
    for p in $(tree_pids "$1"); do
        awk -v name="$(cat /proc/$p/comm 2>/dev/null)" '
            /^[0-9a-f]+-[0-9a-f]+ / { path = $6; kind = "file"
                if (path == "" || path ~ /^\[/) kind = "anon"
                else if (path ~ /^\/memfd:|^\/dev\/shm|^\/SYSV|\(deleted\)/) kind = "shm" }
            /^Pss:/ { print name, kind, $2 }' "/proc/$p/smaps" 2>/dev/null
    done | awk '{ total[$1] += $3; part[$1 " " $2] += $3 }
        END { for (n in total) {
            printf "%s:%d(anon=%d,shm=%d,file=%d) ", n, total[n] / 1024, part[n " anon"] / 1024,
                part[n " shm"] / 1024, part[n " file"] / 1024 } }' | sed 's/ $//; s/ /;/g'
}

export -f tree_pss_by_kind
