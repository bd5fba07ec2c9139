#!/usr/bin/env bash
# Prints the script time of a keystroke in a card's editor on a 2,000-card board in Debian's
# chromium, the views it drew, and `updateCard` alone beside it. Needs no host build.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p test-output
# Inside the tree, so that the runner finds the packages in node_modules.
scratch=$(mktemp -d test-output/keystroke-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
npx esbuild bench/keystroke.page.tsx --bundle --format=esm --target=es2022 \
  --jsx=automatic --jsx-import-source=preact --log-level=warning --outfile="$scratch/page/main.js"
cp ui/index.html "$scratch/page/"
npx esbuild bench/keystroke.ts --bundle --platform=node --format=esm --packages=external \
  --log-level=warning --outfile="$scratch/keystroke.mjs"
node "$scratch/keystroke.mjs" "$(realpath "$scratch/page")"
