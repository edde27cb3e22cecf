# Shell functions the benchmarks that visit a server share. Source it after
# setting `work` (a temporary folder the caller removes).
#
# start_site FOLDER: serves FOLDER over HTTPS on 127.0.0.1 with a certificate made
# for the run; sets `server` (its address), `fingerprint` and `server_pid`.
# new_home MODE: a fresh home folder for one start; with MODE "connect", Quillora's
# data folder already holds that address and that certificate among the ones its
# user chose to trust (the files its connect and failure pages write).
# chromium_app ADDRESS [FLAG...]: Chromium in app mode, as the benchmarks compare it.
# read_bench_arguments ARGS...: sets `runs` (3 unless given) and `quillora_env` from
# "[RUNS] [-- NAME=VALUE...]", the words after "--" being for Quillora only.
# build_bench_tools: Chromium, ffmpeg, and the release build of the program and the probes.
# run_rounds FILE: the caller's run_round once to warm up (its lines dropped), then
# `runs` times, its lines shown and kept in bench/results/FILE.

start_site() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
        -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
    fingerprint=$(openssl x509 -in "$work/cert.pem" -noout -fingerprint -sha256 | cut -d= -f2)
    coproc SERVER { exec python3 bench/https_server.py "$1" "$work/cert.pem" "$work/key.pem"; }
    server_pid=$SERVER_PID
    local port
    read -r port <&"${SERVER[0]}"
    server="https://127.0.0.1:$port/"
}

new_home() {
    local home
    home=$(mktemp -d -p "$work")
    if [[ $1 == connect ]]; then
        mkdir -p "$home/.local/share/quillora"
        printf '%s' "$server" >"$home/.local/share/quillora/server-address"
        python3 -c 'import json, sys; print(json.dumps([{"host": "127.0.0.1",
            "sha256": sys.argv[1], "pem": open(sys.argv[2]).read()}]))' \
            "$fingerprint" "$work/cert.pem" >"$home/.local/share/quillora/trusted-certificates.json"
    fi
    echo "$home"
}

chromium_app() {
    local address=$1
    shift
    chromium --app="$address" --window-size=1280,820 --user-data-dir="$(mktemp -d -p "$work")" \
        --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --ignore-certificate-errors "$@"
}

# Chromium, and ffmpeg, which makes the films and the recordings.
ensure_bench_programs() {
    local missing=()
    command -v chromium >/dev/null || missing+=(chromium)
    command -v ffmpeg >/dev/null || missing+=(ffmpeg)
    if ((${#missing[@]})); then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

read_bench_arguments() {
    runs=3
    quillora_env=()
    while (($#)); do
        case $1 in
            --) shift; quillora_env=("$@"); break ;;
            *) runs=$1 ;;
        esac
        shift
    done
}

build_bench_tools() {
    ensure_bench_programs
    if [[ ! -f build/bench/build.ninja ]]; then
        cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLORA_BENCH=ON
    fi
    cmake --build build/bench -j2 --target quillora paint_probe click_at engine_floor
}

run_rounds() {
    mkdir -p bench/results
    echo "warm-up round"
    run_round >/dev/null
    : >"bench/results/$1"
    for i in $(seq "$runs"); do
        echo "round $i of $runs"
        run_round | tee -a "bench/results/$1"
    done
}

export -f chromium_app
