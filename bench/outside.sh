#!/usr/bin/env bash
# Prints the figures taken from outside the shipped program: shortcut to screen, idle memory beside
# Chromium's app mode, cold start, executable size. Needs the build's bench tools
# (-DKESTRO_AUTOMATION=ON builds them); the program measured is build/kestro itself.
# Usage: bench/outside.sh [build folder] [size|show|show-composited|show-plain|memory|ghost|start ...|mappings]
# KESTRO_BENCH_SHOWS and KESTRO_BENCH_STARTS set how many shows and starts to take, KESTRO_BENCH_CARDS
# the boards of the show figures (default "200,2000").
set -euo pipefail
cd "$(dirname "$0")/.."
export KESTRO_BUILD=$(realpath "${1:-build}")
shift || true
for program in kestro kestro-host kestro-bench-pixel-probe kestro-bench-bare-window \
  kestro-bench-bare-webview kestro-test-wallpaper; do
  [[ -x $KESTRO_BUILD/$program ]] || { echo "outside.sh: $KESTRO_BUILD/$program is missing" >&2; exit 1; }
done
scratch=$(mktemp -d /tmp/kestro-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
npx esbuild bench/outside.ts --bundle --platform=node --format=esm --log-level=warning \
  --outfile="$scratch/outside.mjs"
node "$scratch/outside.mjs" "$@"
