#!/usr/bin/env bash
# Runs one benchmark in Debian's chromium: builds bench/<name>.page.tsx into a page and runs
# bench/<name>.ts against it. Needs no host build.
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1
mkdir -p test-output
# Inside the tree, so that the runner finds the packages in node_modules.
scratch=$(mktemp -d "test-output/$name-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
npx esbuild "bench/$name.page.tsx" --bundle --format=esm --target=es2022 \
  --jsx=automatic --jsx-import-source=preact --log-level=warning --outfile="$scratch/page/main.js"
cp ui/index.html "$scratch/page/"
npx esbuild "bench/$name.ts" --bundle --platform=node --format=esm --packages=external \
  --log-level=warning --outfile="$scratch/$name.mjs"
node "$scratch/$name.mjs" "$(realpath "$scratch/page")"
