#!/usr/bin/env bash
# Builds the game for web browsers into build-web/: index.html, talvex.js,
# talvex.wasm and talvex.pak (the pack comes from the native build in build/,
# whose tools generate it).
#
#   bash scripts/web.sh               build
#   bash scripts/web.sh serve [PORT]  build, then serve build-web/ on PORT (8000)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh web

# Debian's emscripten finds acorn through NODE_PATH and runs its Python
# scripts with the first python3 on PATH; pin the system one.
export NODE_PATH=/usr/share/nodejs
export EMSDK_PYTHON=/usr/bin/python3

bash scripts/configure.sh >/dev/null
cmake --build build --target pack

emcmake cmake -S . -B build-web/obj -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEX_WERROR=OFF \
  -DTALVEX_SDL=OFF -DTALVEX_CONTENT=OFF -DTALVEX_TESTS=OFF -DTALVEX_BENCH=OFF \
  -DTALVEX_WEB_DIR="$PWD/build-web" >/dev/null
cmake --build build-web/obj
cp build/talvex.pak build-web/talvex.pak
echo "web: build-web/index.html, talvex.js, talvex.wasm, talvex.pak"

if [ "${1:-}" = serve ]; then
  port=${2:-8000}
  echo "web: open http://localhost:$port/ (Ctrl+C stops the server)"
  cd build-web
  exec python3 -m http.server "$port" --bind 127.0.0.1
fi
