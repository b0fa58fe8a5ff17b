#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libeigen3-dev libsleef-dev libgtest-dev libgmock-dev libssl-dev openssl)
# The GUI tests run for real on a virtual display and give real input with xdotool.
packages+=(xvfb xdotool fonts-dejavu-core)
# Headless browser for the HTML report tests.
packages+=(chromium)
# A CJK font, first in the plot theme's Linux list, so figures and pages show their Chinese texts.
packages+=(fonts-wqy-microhei)
# clang and its runtimes (libFuzzer among them) for the fuzz targets, when asked for
# (scripts/fuzz.sh sets CAMGRIND_FUZZ=ON).
if [ "${CAMGRIND_FUZZ:-OFF}" = "ON" ]; then
    packages+=(clang-14 libclang-rt-14-dev)
fi
# Tk for the Python in use, where it lacks tkinter.
if ! python3 -c "import tkinter" >/dev/null 2>&1; then
    packages+=(python3-tk tk)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing Debian packages: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# matplotlib keeps its list of fonts in a cache and would not see a newly installed font.
if [[ " ${missing[*]} " == *" fonts-"* ]]; then
    rm -f "${MPLCONFIGDIR:-${XDG_CACHE_HOME:-$HOME/.cache}/matplotlib}"/fontlist-*.json
fi
