#!/usr/bin/env bash
# Prints the script time of a keystroke on a 2,000-card board in the real program's web engine,
# with the script engine's tiers as built and with its upper tiers or its JIT left out.
# Needs kestro-automation (-DKESTRO_AUTOMATION=ON). Usage: bench/webkit_keystroke.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
export KESTRO_BUILD=$(realpath "${1:-build}")
[[ -x $KESTRO_BUILD/kestro-automation ]] || {
  echo "webkit_keystroke.sh: $KESTRO_BUILD/kestro-automation is missing" >&2
  exit 1
}
scratch=$(mktemp -d /tmp/kestro-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
npx esbuild bench/webkitKeystroke.ts --bundle --platform=node --format=esm --log-level=warning \
  --outfile="$scratch/keystroke.mjs"
echo "Keystroke in a card editor, 2,000 cards, the program's web engine (goal: median ≤ 2 ms):"
node "$scratch/keystroke.mjs"
JSC_useFTLJIT=0 node "$scratch/keystroke.mjs"
JSC_useDFGJIT=0 node "$scratch/keystroke.mjs"
JSC_useJIT=0 node "$scratch/keystroke.mjs"
