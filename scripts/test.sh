#!/usr/bin/env bash
# Installs what is needed, builds Quilora and runs the whole test suite: first the normal debug
# build, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# end-to-end journeys against the optimised build's executable, and last the Debian package built,
# installed, upgraded and removed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
if [ -f scripts/start-postgres.sh ]; then
  source scripts/start-postgres.sh
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Relative paths in the cache keys let another clone of the project reuse the cache.
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
status=0
# A short fuzzing run of the scale answer parsers first, so the test summary stays last.
echo "=== fuzz: scale answer parsers ==="
bash tests/fuzz/run.sh 20 || status=1

for preset in dev asan; do
  echo "=== build and test: $preset ==="
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" || status=1
  # The fault campaign's counts, also when it passed (ctest shows output only on failure).
  grep -h "campanha:" "build/$preset/Testing/Temporary/LastTest.log" 2>/dev/null |
    sed "s/^.*campanha:/=== $preset: campanha:/" || true
done

# What ships is the optimised build: the journeys of the debug test binary drive its executable.
echo "=== build: release; end-to-end journeys against build/release/src/quilora ==="
cmake --preset release >/dev/null
cmake --build --preset release
QUILORA_E2E_EXECUTAVEL="$(pwd)/build/release/src/quilora" ctest --preset dev -R tst_jornadas ||
  status=1

# The Debian package, built, installed, upgraded and purged as an installer would.
echo "=== package: build, install, upgrade, remove ==="
bash scripts/test-package.sh || status=1
exit $status
