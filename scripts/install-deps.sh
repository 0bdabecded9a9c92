#!/usr/bin/env bash
# Installs every Debian 12 package Quilora needs to build, run and test.
# Works as root or as a user with sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  clang-19 libclang-rt-19-dev
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev libqt6svg6
  qt6-qpa-plugins libgl1-mesa-dev qt6-translations-l10n
  qcoro-qt6-dev
  libserialport-dev libsqlite3-dev sqlite3 libpqxx-dev libssl-dev libqrencode-dev uuid-dev
  libsystemd-dev systemd
  fonts-open-sans libfontconfig-dev
  libzbar-dev libbenchmark-dev
  postgresql postgresql-contrib
  xvfb xdotool openbox x11-utils imagemagick
  procps openssl
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
