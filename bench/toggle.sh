#!/usr/bin/env bash
# Prints how long a shortcut press takes to show the overlay in the real program, beside the floor
# of a bare GTK window. Builds nothing: needs a build made with -DKESTRO_AUTOMATION=ON.
# Usage: bench/toggle.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
export KESTRO_BUILD=$(realpath "${1:-build}")
for program in kestro-automation kestro-bench-bare-window; do
  [[ -x $KESTRO_BUILD/$program ]] || { echo "toggle.sh: $KESTRO_BUILD/$program is missing" >&2; exit 1; }
done
scratch=$(mktemp -d /tmp/kestro-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The measuring script is TypeScript; bundle it for node without touching the program.
npx esbuild bench/toggle.ts --bundle --platform=node --format=esm --log-level=warning \
  --outfile="$scratch/toggle.mjs"
node "$scratch/toggle.mjs"
