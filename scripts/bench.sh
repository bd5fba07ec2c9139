#!/usr/bin/env bash
# Prints the benchmark figures: the board model, a keystroke (in chromium and in the program's own
# web engine per script tier), a card drag and a freeform move drawn
# in chromium, the shortcut-to-first-frame time of the real program, a second start handing over,
# and the figures of the shipped program taken from outside (screen, memory, cold start, size).
# Figures only, never pass or fail: a bench that fails is named, and the others still run.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
failed=()
bench() {
  local name=$1
  shift
  echo
  echo "=== $name"
  "$@" || failed+=("$name")
}
bench "board model" npx vitest bench --run --environment node bench/model.bench.ts
bench "keystroke in a card editor" bash bench/chromium.sh keystroke
bench "keystroke in the program's web engine" bash bench/webkit_keystroke.sh "$build"
bench "card drag" bash bench/chromium.sh dragDrop
bench "moving a freeform card" bash bench/chromium.sh freeform
bench "shortcut to first frame" bash bench/toggle.sh "$build"
bench "second start" bash bench/instance.sh "$build"
bench "figures from outside the program" bash bench/outside.sh "$build"
echo
((${#failed[@]} == 0)) || echo "no figures from: ${failed[*]}"
