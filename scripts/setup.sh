#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: packages that are
# already present are skipped, and nothing is fetched from anywhere but Debian's archive.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  qt6-base-dev libsqlite3-dev sqlite3 postgresql libpq-dev libssl-dev
  libopencc-dev opencc libxlsxwriter-dev libxml2-dev
  xvfb xauth imagemagick fonts-wqy-zenhei xdotool
  desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
