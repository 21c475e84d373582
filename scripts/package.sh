#!/usr/bin/env bash
# Builds the Debian packages talvex_VERSION_ARCH.deb (the game) and
# talvex-data_VERSION_all.deb (its pack) with CPack, their dependencies
# computed by dpkg-shlibdeps, into BUILD/package/.
#   bash scripts/package.sh [BUILD]      (default build)
# BUILD is configured as scripts/play.sh and scripts/test.sh configure
# build/ (scripts/configure.sh): after either, only what the packages hold
# and is not built yet gets built; nothing is compiled twice.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash scripts/setup.sh
bash scripts/configure.sh "$build" >/dev/null
cmake --build "$build" --target talvex pack icons install_docs
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/package/*.deb
