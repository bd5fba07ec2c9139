#!/usr/bin/env bash
# Runs every test layer: type check and formatting, host unit tests, UI unit and component tests,
# browser tests, end-to-end tests of the real program. Every layer runs; the exit code says
# whether all passed.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

# Tests never touch the real profile.
user_home=${HOME:-/tmp}
scratch=$(mktemp -d /tmp/kestro-test.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config \
  XDG_STATE_HOME=$scratch/state XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export KESTRO_BUILD=$PWD/$build
# npm keeps its cache under HOME; point it back at the user's own so nothing is fetched again.
export npm_config_cache=${npm_config_cache:-$user_home/.npm}

failed=()
# Each layer's output is kept so that the end of the run names what failed, where a log's tail shows it.
layer() {
  local name=$1
  shift
  echo
  echo "=== $name"
  local log=$scratch/layer.log
  if ! "$@" 2>&1 | tee "$log"; then
    failed+=("$name")
    echo "--- $name: failures" >>"$scratch/failures"
    grep -E -a '(✗|×|FAIL|Failed|Error:|AssertionError)' "$log" | head -n 40 >>"$scratch/failures"
  fi
}

layer "type check" bash -c 'node scripts/protocol.mjs && npx tsc --noEmit'
layer "formatting" bash -c 'npx prettier --check . >/dev/null && git ls-files "*.cpp" "*.hpp" | xargs clang-format --dry-run -Werror'
layer "host unit tests" ctest --test-dir "$build" --output-on-failure
layer "UI unit and component tests" npx vitest run --config vitest.config.ts
layer "browser tests" npx vitest run --config vitest.browser.config.ts
layer "end-to-end tests" npx vitest run --config vitest.e2e.config.ts

echo
if ((${#failed[@]})); then
  cat "$scratch/failures"
  echo "FAILED layers: ${failed[*]}"
  exit 1
fi
echo "All test layers passed."
