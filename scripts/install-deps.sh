#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-private-dev libgl-dev
  libsqlite3-dev libpq-dev postgresql libxlsxwriter-dev zlib1g-dev
  libhpdf-dev
  libgtest-dev libzip-dev libpoppler-cpp-dev poppler-utils zbar-tools
  libzint-dev
  dpkg-dev file
  fonts-liberation fonts-dejavu-core fonts-symbola
  cups cups-client
  locales python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests' server speaks German with a German locale's rules, as a shop's server may.
if ! locale -a 2>/dev/null | grep -qix de_DE.utf8; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 ||
    echo "install-deps.sh: could not make the locale de_DE.UTF-8; the tests' server uses C" >&2
fi
