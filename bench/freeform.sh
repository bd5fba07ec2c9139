#!/usr/bin/env bash
# Prints the script time of each pointer move while one card is moved on a 2,000-card freeform
# board in Debian's chromium, the views it drew, the board writes of the whole move, and the floor
# of an empty pointer move beside it. Needs no host build.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p test-output
# Inside the tree, so that the runner finds the packages in node_modules.
scratch=$(mktemp -d test-output/freeform-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
npx esbuild bench/freeform.page.tsx --bundle --format=esm --target=es2022 \
  --jsx=automatic --jsx-import-source=preact --log-level=warning --outfile="$scratch/page/main.js"
cp ui/index.html "$scratch/page/"
npx esbuild bench/freeform.ts --bundle --platform=node --format=esm --packages=external \
  --log-level=warning --outfile="$scratch/freeform.mjs"
node "$scratch/freeform.mjs" "$(realpath "$scratch/page")"
