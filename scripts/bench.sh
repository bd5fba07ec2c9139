#!/usr/bin/env bash
# Prints the benchmark figures: the board model, a keystroke (in chromium and in the program's own
# web engine per script tier), a card drag and a freeform move drawn
# in chromium, the shortcut-to-first-frame time of the real program, a second start handing over,
# and the figures of the shipped program taken from outside (screen, memory, cold start, size).
# Figures only, never pass or fail.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
echo "=== board model"
npx vitest bench --run --environment node bench/model.bench.ts
echo
echo "=== keystroke in a card editor"
bash bench/chromium.sh keystroke
echo
bash bench/webkit_keystroke.sh "$build"
echo
echo "=== card drag"
bash bench/chromium.sh dragDrop
echo
echo "=== moving a freeform card"
bash bench/chromium.sh freeform
echo
echo "=== shortcut to first frame"
bash bench/toggle.sh "$build"
echo
echo "=== second start"
bash bench/instance.sh "$build"
echo
bash bench/outside.sh "$build"
