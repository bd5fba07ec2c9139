#!/usr/bin/env bash
# Prints the figures of a card drag on a 2,000-card board in Debian's chromium: the pointer-move
# handlers, the tracking checks, store writes and views drawn. Needs no host build.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p test-output
# Inside the tree, so that the runner finds the packages in node_modules.
scratch=$(mktemp -d test-output/drag-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
npx esbuild bench/dragDrop.page.tsx --bundle --format=esm --target=es2022 \
  --jsx=automatic --jsx-import-source=preact --log-level=warning --outfile="$scratch/page/main.js"
cp ui/index.html "$scratch/page/"
npx esbuild bench/dragDrop.ts --bundle --platform=node --format=esm --packages=external \
  --log-level=warning --outfile="$scratch/dragDrop.mjs"
node "$scratch/dragDrop.mjs" "$(realpath "$scratch/page")"
