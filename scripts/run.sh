#!/usr/bin/env bash
# Installs what is needed, builds Quilora optimised and starts it. Its data folder (settings
# database in databases/, error logs in logs/) is QUILORA_DADOS, by default the repository root; a
# relative QUILORA_DADOS is taken below the repository root.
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
[[ "$dados" = /* ]] || dados="$root/$dados"
export QUILORA_DADOS="$dados"
exec "$root/build/release/src/quilora" "$@"
