#!/usr/bin/env bash
# Checks that every #include "folder/file.h" of the game's layers points down
# the layer order of docs/architecture.md. The build enforces the same order
# (each layer library sees only the folders it links); this check also
# catches an include the build would not see, such as a relative "../ui/x.h".
# Usage: bash scripts/check_layers.sh [source root]   (exit 1 on a violation)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

# What each layer may include besides itself: the layers below it that it uses.
declare -A uses=(
  [base]=""
  [platform]="base"
  [shell]="platform base"
  [pack]="platform base"
  [audio]="pack platform base"
  [gfx]="pack shell platform base"
  [world]="gfx pack shell platform base"
  [physics]="world audio gfx pack shell platform base"
  [ui]="physics world audio gfx pack shell platform base"
  [game]="ui physics world audio gfx pack shell platform base"
)

status=0
for layer in base platform shell pack audio gfx world physics ui game; do
  dir="$root/$layer"
  [ -d "$dir" ] || { echo "check_layers: missing folder $layer/" >&2; status=1; continue; }
  while IFS= read -r hit; do
    file="${hit%%:*}"
    rest="${hit#*:}"
    line="${rest%%:*}"
    target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"${rest#*:}")
    # Resolve the include's folder: "a/b.h" names folder a; "../a/b.h" too.
    target="${target#../}"
    case "$target" in
      */*) folder="${target%%/*}" ;;
      *) continue ;;  # a header of the same folder
    esac
    [ "$folder" = "$layer" ] && continue
    if [[ " ${uses[$layer]} " != *" $folder "* ]]; then
      echo "${file#$root/}:$line: $layer/ may not include $target ($layer uses: ${uses[$layer]:-nothing})"
      status=1
    fi
  done < <(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir"/*.h "$dir"/*.cpp 2>/dev/null || true)
done
if [ "$status" -eq 0 ]; then echo "check_layers: every include points down"; fi
exit "$status"
