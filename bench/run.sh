#!/usr/bin/env bash
# Builds the benchmarks in a Release tree of their own, runs every one of them and writes
# bench/RESULTS.md: the machine, the date, the load, the medians and the ratios to the baselines
# measured in the same run, and the verdicts against the targets.
#
#   bench/run.sh              build into build-bench/ and run everything
#   BENCH_BUILD=dir JOBS=1 bench/run.sh
#
# Run it on a machine that is otherwise idle: the figures are compared only with baselines of the
# same run, but a busy machine still widens their spread. The load is written down either way.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BENCH_BUILD:-$root/build-bench}
jobs=${JOBS:-2}
results=$here/RESULTS.md
programs=(bench_cp932 bench_dice_systems bench_journal bench_post_round_trip bench_refusing_peers bench_receive_to_log bench_log
          bench_memory bench_startup)

# -O2 as the distribution builds it; -O3 meets a false -Wrestrict of g++ 12 in std::string code.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" -DSONORITE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${programs[@]}" sonorite bench_minimal_window

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
logs=$build/bench-logs
mkdir -p "$logs"

load() { cut -d' ' -f1-3 /proc/loadavg; }
# The share of all CPUs that was busy during one second, before anything of ours runs.
busy() {
    local a b
    a=($(head -1 /proc/stat))
    sleep 1
    b=($(head -1 /proc/stat))
    local idle=$(((b[4] + b[5]) - (a[4] + a[5]))) total=0 i
    for i in 1 2 3 4 5 6 7 8; do total=$((total + b[i] - a[i])); done
    echo "$((100 * (total - idle) / (total > 0 ? total : 1)))%"
}

start_load=$(load)
start_busy=$(busy)
for program in "${programs[@]}"; do
    before="$(load), CPUs $(busy) busy"
    echo "== $program (load $before)"
    # Widgets on the offscreen platform; the start-up figure runs its own X server.
    if ! XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen \
        "$build/bench/$program" --benchmark_color=false \
        --report="$work/$program.md" --summary="$work/summary.md" 2>&1 | tee "$logs/$program.txt"; then
        printf '\n- **error** `%s` did not end normally; see %s\n\n' "$program" \
            "$logs/$program.txt" >>"$work/$program.md"
        echo "| $program | did not end normally | | **error** |" >>"$work/summary.md"
    fi
    echo "_Load average (1, 5, 15 min) before: $before in the second before; after: $(load)._" \
        >>"$work/$program.md"
    echo >>"$work/$program.md"
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
memory=$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
commit=$(GIT_OPTIONAL_LOCKS=0 git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
if ! GIT_OPTIONAL_LOCKS=0 git -C "$root" diff --quiet HEAD -- 2>/dev/null; then
    commit="$commit with uncommitted changes"
fi
qt=$(sed -n 's/.*QT_VERSION_STR "\(.*\)"/\1/p' /usr/include/*/qt6/QtCore/qconfig.h 2>/dev/null | head -1 || true)

{
    echo "# Benchmark results"
    echo
    echo "Written by \`bench/run.sh\`. Every figure is compared with its baseline measured in the"
    echo "same run; absolute times vary from machine to machine and run to run, the ratios less."
    echo "The machine may be shared: each section ends with the load before and after it."
    echo
    echo "| | |"
    echo "|---|---|"
    echo "| date | $(date -u '+%Y-%m-%d %H:%M UTC') |"
    echo "| machine | $cpu, $(nproc) cores, $memory memory |"
    echo "| system | $(uname -sr), $(c++ --version | head -1), Qt ${qt:-6}, Google Benchmark |"
    echo "| build | Release (-O2 -g), commit $commit |"
    echo "| load at start | $start_load (1, 5, 15 min); CPUs $start_busy busy in the second before |"
    echo
    echo "## Summary"
    echo
    echo "| figure | result (median) | target | verdict |"
    echo "|---|---|---|---|"
    cat "$work/summary.md"
    echo
    for program in "${programs[@]}"; do
        cat "$work/$program.md"
    done
    # Causes found and changes made, kept by hand.
    if [ -f "$here/FINDINGS.md" ]; then
        cat "$here/FINDINGS.md"
    fi
} >"$results"
echo "Wrote $results"
