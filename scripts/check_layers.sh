#!/usr/bin/env bash
# Checks the game's layer order, whose one source is the folders'
# CMakeLists.txt: talvex_layer(<folder> ... USES <lower folders...>).
#  1. Every #include "folder/file.h" of a layer names its own folder or one
#     the layer reaches through its USES lines. The build enforces the same
#     (each layer library sees only the folders it reaches); this check also
#     catches what the include roots would not see, such as "../ui/x.h".
#  2. The layer table of docs/architecture.md lists the same uses and the
#     same reach.
# Usage: bash scripts/check_layers.sh [source root]   (exit 1 on a violation)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
layers=(base platform shell pack audio gfx world physics ui game)

# The USES list of each layer, read from its talvex_layer() call (which may
# span lines; SOURCES and USES in any order).
declare -A uses reach
for layer in "${layers[@]}"; do
  file="$root/$layer/CMakeLists.txt"
  [ -f "$file" ] || { echo "check_layers: missing $layer/CMakeLists.txt" >&2; exit 1; }
  call=$(tr '\n' ' ' <"$file" | grep -oE "talvex_layer\\($layer[^)]*\\)" || true)
  [ -n "$call" ] || { echo "check_layers: no talvex_layer($layer ...) in $layer/CMakeLists.txt" >&2; exit 1; }
  uses[$layer]=$(sed -E 's/[()]/ /g' <<<"$call" | awk '{ on = 0; for (i = 1; i <= NF; ++i) {
      if ($i == "USES") on = 1; else if ($i == "SOURCES") on = 0; else if (on) printf "%s ", $i } }')
done

# What each layer reaches: its uses and, transitively, theirs. Layers are
# listed bottom first, so every used layer's reach is known already.
for layer in "${layers[@]}"; do
  r=""
  for u in ${uses[$layer]}; do
    [ -n "${reach[$u]+set}" ] || { echo "check_layers: $layer uses $u, which is not below it" >&2; exit 1; }
    for x in $u ${reach[$u]}; do [[ " $r " == *" $x "* ]] || r="$r $x"; done
  done
  reach[$layer]="${r# }"
done

status=0
# 1. The includes, in one pass over every layer's files.
for layer in "${layers[@]}"; do
  grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$root/$layer"/*.h "$root/$layer"/*.cpp \
      2>/dev/null | sed -E 's/^([^:]*):([0-9]+):[^"]*"(\.\.\/)?([^"/]*)\/([^"]*)".*/\1 \2 \4 \4\/\5/' |
    while read -r file line folder target; do
      [ "$folder" = "$layer" ] && continue
      if [[ " ${reach[$layer]} " != *" $folder "* ]]; then
        echo "${file#$root/}:$line: $layer/ may not include $target ($layer reaches: ${reach[$layer]:-nothing})"
        echo x
      fi
    done
done | { bad=0; while IFS= read -r l; do if [ "$l" = x ]; then bad=1; else echo "$l"; fi; done; exit $bad; } || status=1

# 2. The docs' table: | `layer` | uses | reach |, the lists comma-separated
# top first (nothing and - for none).
ordered() {  # the words of $1 in layer order, top first, comma-separated
  local out="" i
  for ((i = ${#layers[@]} - 1; i >= 0; --i)); do
    [[ " $1 " == *" ${layers[i]} "* ]] && out="$out, ${layers[i]}"
  done
  echo "${out#, }"
}
doc="$root/docs/architecture.md"
for layer in "${layers[@]}"; do
  want_uses=$(ordered "${uses[$layer]}")
  want_reach=$(ordered "${reach[$layer]}")
  row=$(grep -E "^\| \`$layer\` \|" "$doc" | head -1 || true)
  got_uses=$(awk -F'|' '{ gsub(/^ +| +$/, "", $3); print $3 }' <<<"$row")
  got_reach=$(awk -F'|' '{ gsub(/^ +| +$/, "", $4); print $4 }' <<<"$row")
  if [ "$got_uses" != "${want_uses:-nothing}" ] || [ "$got_reach" != "${want_reach:--}" ]; then
    echo "docs/architecture.md: the row of $layer should read: | \`$layer\` | ${want_uses:-nothing} | ${want_reach:--} |"
    status=1
  fi
done

if [ "$status" -eq 0 ]; then echo "check_layers: every include points down; the docs' table matches the USES lines"; fi
exit "$status"
