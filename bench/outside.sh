#!/usr/bin/env bash
# Prints the figures taken from outside the shipped program: shortcut to screen beside a reference
# window, a cold show, idle memory beside Chromium's app mode, the hidden page's CPU, a keystroke to
# the next paint, cold start, executable size; then the goals' ratios of the run in one table.
# Needs the build's bench tools (-DKESTRO_AUTOMATION=ON builds them); the program measured is
# build/kestro itself, and kestro-automation where the page must be driven (hidden CPU, keystroke).
# Usage: bench/outside.sh [build folder]
#          [size|show|show-composited|show-plain|cold|memory|cpu|keystroke|start ...|mappings]
# KESTRO_BENCH_SHOWS, KESTRO_BENCH_COLD_SHOWS and KESTRO_BENCH_STARTS set how many shows, cold shows
# and starts to take, KESTRO_BENCH_CARDS the boards of the show figures (default "200,2000");
# KESTRO_BENCH_COLD_AFTER and KESTRO_BENCH_IDLE_FOR shorten the waits (seconds, default 90 and 60)
# to try the bench out.
set -euo pipefail
cd "$(dirname "$0")/.."
export KESTRO_BUILD=$(realpath "${1:-build}")
shift || true
for program in kestro kestro-host kestro-automation kestro-bench-pixel-probe \
  kestro-bench-bare-window kestro-bench-reference-window kestro-bench-bare-webview \
  kestro-test-wallpaper; do
  [[ -x $KESTRO_BUILD/$program ]] || { echo "outside.sh: $KESTRO_BUILD/$program is missing" >&2; exit 1; }
done
scratch=$(mktemp -d /tmp/kestro-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
npx esbuild bench/outside.ts --bundle --platform=node --format=esm --log-level=warning \
  --outfile="$scratch/outside.mjs"
node "$scratch/outside.mjs" "$@"
