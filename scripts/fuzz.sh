#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs them side by side: the report
# reader, the Gerber passes and whole runs. Usage: scripts/fuzz.sh [seconds] [harness...]
# (default 600 seconds, all three). Findings land in build-fuzz/findings/<harness>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(report gerber run)

haveFuzzer() { ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; }
if ! command -v clang++ >/dev/null || ! haveFuzzer; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q clang
  if ! haveFuzzer; then  # libFuzzer comes with the compiler runtime package of its version
    version=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "libclang-rt-$version-dev"
  fi
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DGERBERPLOT_FUZZ=ON \
  -DGERBERPLOT_TESTS=OFF -DGERBERPLOT_PREVIEW=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"

pids=()
for h in "${harnesses[@]}"; do
  mkdir -p "build-fuzz/corpus/$h" "build-fuzz/findings/$h"
  build-fuzz/fuzz/fuzz_"$h" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$h/" \
    "build-fuzz/corpus/$h" "fuzz/corpus/$h" >"build-fuzz/fuzz_$h.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  h=${harnesses[$i]}
  if wait "${pids[$i]}"; then result=clean; else result=FINDING; status=1; fi
  echo "$h: $result; $(grep -E '^stat::number_of_executed_units' "build-fuzz/fuzz_$h.log" | awk '{print $2}') runs," \
    "$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "build-fuzz/fuzz_$h.log" | tail -1) (log build-fuzz/fuzz_$h.log)"
done
exit $status
