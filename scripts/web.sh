#!/usr/bin/env bash
# Builds the game for web browsers. build-web/ holds exactly what a web
# server publishes, and nothing else:
#   index.html, sw.js (the service worker), manifest.webmanifest,
#   favicon.png, icon-192.png, icon-512.png (drawn by talvex-iconsgen),
#   talvex.js, talvex.wasm, talvex.pak (the pack of the native build in build/,
#   whose tools generate it), each of the last three with a gzip copy (.gz)
#   and, where Debian's brotli is installed, a brotli copy (.br);
#   the level page: edit.html, edit.js, edit-worker.js and the level module
#   talvex-level.js, talvex-level.wasm (game/web_level.cpp).
# The build tree lives in build-web-obj/. The pages and the service worker are
# stamped with the version: the project's version and a digest of the
# published files, so that a new build is a new version for every player.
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
cmake --build build --target pack talvex-iconsgen

obj=build-web-obj
site=build-web
emcmake cmake -S . -B "$obj" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALVEX_WERROR=OFF \
  -DTALVEX_SDL=OFF -DTALVEX_CONTENT=OFF -DTALVEX_TESTS=OFF -DTALVEX_BENCH=OFF >/dev/null
cmake --build "$obj"

# Compressed copies, made again only when their file is newer.
compress() {
  local f=$1
  if [ ! -f "$f.gz" ] || [ "$f" -nt "$f.gz" ]; then
    gzip -9n -c "$f" > "$f.gz.tmp" && mv "$f.gz.tmp" "$f.gz"
  fi
  if command -v brotli >/dev/null && { [ ! -f "$f.br" ] || [ "$f" -nt "$f.br" ]; }; then
    brotli -q 11 -w 24 -c "$f" > "$f.br.tmp" && mv "$f.br.tmp" "$f.br"
  fi
}
cp -p build/talvex.pak "$obj/talvex.pak"
for f in talvex.js talvex.wasm talvex.pak; do compress "$obj/$f"; done

# The icons: the desktop icon's drawing at the sizes a web app needs.
build/talvex-iconsgen "$obj/icons" talvex 32 192 512

rm -rf "$site"
mkdir "$site"
for f in talvex.js talvex.wasm talvex.pak; do
  cp "$obj/$f" "$obj/$f.gz" "$site/"
  if [ -f "$obj/$f.br" ] && command -v brotli >/dev/null; then cp "$obj/$f.br" "$site/"; fi
done
cp "$obj/icons/32x32/apps/talvex.png" "$site/favicon.png"
cp "$obj/icons/192x192/apps/talvex.png" "$site/icon-192.png"
cp "$obj/icons/512x512/apps/talvex.png" "$site/icon-512.png"
cp platform/web/manifest.webmanifest platform/web/edit.js platform/web/edit-worker.js "$site/"
cp "$obj/talvex-level.js" "$obj/talvex-level.wasm" "$site/"

release=$(sed -n 's/^project(talvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
digest=$( { (cd "$site" && sha256sum -- *); sha256sum platform/web/index.html platform/web/edit.html platform/web/sw.js; } | sha256sum | cut -c1-8)
version="$release-$digest"
sed "s/@TALVEX_VERSION@/$version/g" platform/web/index.html > "$site/index.html"
sed "s/@TALVEX_VERSION@/$version/g" platform/web/sw.js > "$site/sw.js"
sed "s/@TALVEX_VERSION@/$version/g" platform/web/edit.html > "$site/edit.html"
echo "web: build-web/ (version $version):"
(cd "$site" && ls -l | awk 'NR > 1 { printf "  %-22s %9d bytes\n", $9, $5 }')

if [ "${1:-}" = serve ]; then
  port=${2:-8000}
  echo "web: open http://localhost:$port/ (Ctrl+C stops the server)"
  cd "$site"
  exec python3 -m http.server "$port" --bind 127.0.0.1
fi
