#!/usr/bin/env bash
# Installs what Orvendal needs to build, run and test on Debian 12.
# With "run" (the default) the packages to build, run and package it (cpack
# needs dpkg-dev and file); with "test" also the test tools.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
packages=(build-essential dpkg-dev file cmake ninja-build pkg-config
          qt6-base-dev libgl-dev mdbtools mdbtools-dev libglib2.0-dev libsqlite3-dev libicu-dev libxlsxwriter-dev libzip-dev
          fonts-liberation2 qt6-translations-l10n qt6-qpa-plugins)
if [ "${1:-run}" = test ]; then
    packages+=(libbenchmark-dev xvfb xauth xdotool x11-utils openbox imagemagick
               python3 python3-pyatspi at-spi2-core dbus-x11 clang-format clang clang-tidy
               dpkg-dev lintian appstream desktop-file-utils python3-openpyxl)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
