#!/usr/bin/env bash
# Builds the Debian package of Quilora with debhelper (debian/), from a copy of this tree in
# build/pacote/quilora, and leaves build/pacote/quilora_<version>_<arch>.deb.
#   --versao X.Y.Z  builds that version instead of CMakeLists.txt's, in the copy only (to test an
#                   upgrade); the copy gets a changelog entry for it.
# Installs the build dependencies of debian/control when some are missing (as root or with sudo).
# ccache (when installed) keeps its cache in CCACHE_DIR, so a second build takes little time.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)

versao=""
while [ $# -gt 0 ]; do
  case "$1" in
    --versao) versao="${2:?--versao needs a version}"; shift 2 ;;
    *) echo "usage: bash scripts/package.sh [--versao X.Y.Z]" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg-checkbuilddeps debian/control >/dev/null 2>&1; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends dpkg-dev ccache
  $SUDO apt-get build-dep -y -qq --no-install-recommends "$raiz"
fi

saida="$raiz/build/pacote"
copia="$saida/quilora"
rm -rf "$copia"
mkdir -p "$copia"
rm -f "$saida"/quilora_*
# The tracked files and the new ones not ignored, as they are in the work tree; never build/.
git ls-files -z --cached --others --exclude-standard |
  tar --null --no-recursion --ignore-failed-read -T - -cf - | tar -xf - -C "$copia"

atual=$(sed -n 's/^project(Quilora VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
if [ -n "$versao" ] && [ "$versao" != "$atual" ]; then
  sed -i "s/^project(Quilora VERSION $atual /project(Quilora VERSION $versao /" "$copia/CMakeLists.txt"
  grep -q "^project(Quilora VERSION $versao " "$copia/CMakeLists.txt"
  {
    printf 'quilora (%s) unstable; urgency=medium\n\n' "$versao"
    printf '  * Build of version %s from the %s tree.\n\n' "$versao" "$atual"
    printf ' -- %s  %s\n\n' "$(dpkg-parsechangelog -l debian/changelog -S Maintainer)" "$(date -R)"
    cat debian/changelog
  } >"$copia/debian/changelog"
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Relative paths in the cache keys let every copy, in any clone, reuse the cache.
export CCACHE_BASEDIR="$copia" CCACHE_NOHASHDIR=true
# Two jobs (the machines have two cores), no tests, and no debug-symbols package, so no -g either
# (it only slows the compiler down: the package's binaries are stripped).
export DEB_BUILD_OPTIONS="parallel=${QUILORA_JOBS:-2} nocheck noautodbgsym ${DEB_BUILD_OPTIONS:-}"
export DEB_CXXFLAGS_STRIP="-g ${DEB_CXXFLAGS_STRIP:-}"
(cd "$copia" && dpkg-buildpackage -b -us -uc)

ls "$saida"/quilora_*.deb
