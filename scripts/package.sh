#!/usr/bin/env bash
# Builds the Debian package talvex_VERSION_ARCH.deb with CPack (its
# dependencies computed by dpkg-shlibdeps) into BUILD/package/.
#   bash scripts/package.sh [BUILD]      (default build-package)
# An existing build folder (CI passes the test build, build/) is reused: only
# the install rules' options change (the game goes to /usr/games, the man
# page is gzipped), so nothing is compiled twice.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
bash scripts/setup.sh
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DTALVEX_SDL=ON -DTALVEX_CONTENT=ON -DTALVEX_GZIP_MAN=ON -DCMAKE_INSTALL_BINDIR=games >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEX_WERROR=ON -DTALVEX_TESTS=OFF \
    -DTALVEX_BENCH=OFF -DTALVEX_CONTENT=ON -DTALVEX_SDL=ON -DTALVEX_GZIP_MAN=ON -DCMAKE_INSTALL_BINDIR=games >/dev/null
fi
cmake --build "$build" --target talvex pack icons install_docs
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/package/talvex_*.deb
