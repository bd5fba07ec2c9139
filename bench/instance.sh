#!/usr/bin/env bash
# Prints how long a second start of `kestro` takes to hand over to the running instance and end.
# Builds nothing. Usage: bench/instance.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
export KESTRO_BUILD=$(realpath "${1:-build}")
[[ -x $KESTRO_BUILD/kestro ]] || { echo "instance.sh: $KESTRO_BUILD/kestro is missing" >&2; exit 1; }
scratch=$(mktemp -d /tmp/kestro-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
npx esbuild bench/instance.ts --bundle --platform=node --format=esm --log-level=warning \
  --outfile="$scratch/instance.mjs"
# The bundle looks for the tray watcher beside itself.
cp tests/e2e/support/status_notifier_watcher.py "$scratch/"
node "$scratch/instance.mjs"
