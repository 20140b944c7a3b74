#!/bin/sh
# Builds the benchmark in Release, writes the drawings and prints the table of
# plain against span stamping. Arguments: fast and plain repetitions (default 25 3).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGERBERPLOT_BENCHMARKS=ON -DGERBERPLOT_TESTS=OFF >/dev/null
cmake --build "$build" --target gerberplot_bench >/dev/null
python3 "$root/bench/make_workloads.py" "$build/bench-data"
"$build/bench/gerberplot_bench" "$build/bench-data" "${1:-25}" "${2:-3}"
