#!/usr/bin/env bash
# Builds gerberplot and prints the bundled sample board to examples/board.prn.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target gerberplot
./build/gerberplot -fexamples/board.prn examples/board.gbr
echo "written: examples/board.prn"
