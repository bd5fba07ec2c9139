#!/usr/bin/env bash
# Prints the script time of a keystroke on a 2,000-card board in the real program's web engine,
# with every tier of the script engine, without its top tier, as the program runs it (without its
# optimising tiers) and with the interpreter alone.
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
# The program leaves the optimising tiers out unless the environment says otherwise.
JSC_useDFGJIT=1 node "$scratch/keystroke.mjs"
JSC_useDFGJIT=1 JSC_useFTLJIT=0 node "$scratch/keystroke.mjs"
node "$scratch/keystroke.mjs"
JSC_useJIT=0 node "$scratch/keystroke.mjs"
