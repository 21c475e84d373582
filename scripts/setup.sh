#!/usr/bin/env bash
# Installs the Debian packages that building, playing and testing talvex need.
# Runs apt-get only when something is missing (through sudo when not root).
#   bash scripts/setup.sh        what building, playing and testing need
#   bash scripts/setup.sh web    also the browser build and its test
#                                (emscripten, chromium, node and npm)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-dev libcairo2-dev libfreetype-dev libpng-dev fonts-dejavu-core
  clang libclang-rt-14-dev
  file lintian devscripts desktop-file-utils appstream xvfb xdotool x11-utils x11-apps
)
if [ "${1:-}" = web ]; then
  packages+=(emscripten chromium brotli)
  # A node that brings its own npm (as some node packages do) conflicts
  # with Debian's npm package.
  if ! command -v node >/dev/null; then packages+=(nodejs); fi
  if ! command -v npm >/dev/null; then packages+=(npm); fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
