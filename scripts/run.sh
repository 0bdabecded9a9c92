#!/usr/bin/env bash
# Installs what is needed, builds Quilora optimised and starts it. The settings database is
# created in ./databases below the directory it is started from (QUILORA_DADOS, default: here).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Relative paths in the cache keys let another clone of the project reuse the cache.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
cmake --preset release >/dev/null
cmake --build --preset release

dados="${QUILORA_DADOS:-$root}"
mkdir -p "$dados"
cd "$dados"
exec "$root/build/release/src/quilora" "$@"
