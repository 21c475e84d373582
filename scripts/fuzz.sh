#!/usr/bin/env bash
# Runs one libFuzzer target for a while on its seed corpus.
#
#   scripts/fuzz.sh TARGET SECONDS      e.g. scripts/fuzz.sh fuzz_pack 600
#   scripts/fuzz.sh build               builds every target and its seeds only
#   scripts/fuzz.sh list                names the targets
#
# The fuzzers are built with clang in build-fuzz/ (TALVEX_FUZZ_BUILD), with
# the address and undefined-behaviour sanitizers. Seeds are made afresh each
# run in build-fuzz/seeds/TARGET from the text sources and from the content
# of a normal build (TALVEX_CONTENT_BUILD, default build/, when it has been
# built), plus a few small generated files; nothing binary is kept in git.
# What the fuzzer learns stays in build-fuzz/corpus/TARGET between runs, and
# a crashing input is written to build-fuzz/findings/TARGET/. The status is
# the fuzzer's: non-zero after any finding (crash, leak, sanitizer report,
# a 10 s hang, running out of memory). TALVEX_FUZZ_NO_BUILD=1 skips the
# build (for running several targets at once after `build`).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
fuzz_build=${TALVEX_FUZZ_BUILD:-build-fuzz}
content_build=${TALVEX_CONTENT_BUILD:-build}
res=$content_build/content/res

targets=(fuzz_pack fuzz_image fuzz_font fuzz_sample fuzz_midi fuzz_midimap fuzz_level
         fuzz_profile fuzz_settings fuzz_level_text fuzz_level_link fuzz_song_text fuzz_sound_recipe
         fuzz_shot_script)

usage() {
  echo "usage: scripts/fuzz.sh TARGET SECONDS | build | list" >&2
  echo "targets: ${targets[*]}" >&2
  exit 2
}

configure_and_build() {
  if [ ! -f "$fuzz_build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTALVEX_FUZZ=ON -DTALVEX_WERROR=OFF -DTALVEX_CONTENT=OFF -DTALVEX_TESTS=OFF \
      -DTALVEX_BENCH=OFF -DTALVEX_SDL=OFF >/dev/null
  fi
  cmake --build "$fuzz_build" --target "$@"
}

# Little-endian 32-bit words as raw bytes.
words() {
  local v
  for v in "$@"; do
    v=$(( v & 0xFFFFFFFF ))
    printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $(((v >> 8) & 255)))"
    printf "\\x$(printf %02x $(((v >> 16) & 255)))\\x$(printf %02x $(((v >> 24) & 255)))"
  done
}
zeros() { head -c "$1" /dev/zero; }

# A profile: version, a 32-byte name field, the level, 1024 reserved bytes.
profile_file() {
  local name=$1 level=$2
  words 514
  printf '%s' "$name"
  zeros $((32 - ${#name}))
  words "$level"
  zeros 1024
}

# A chunk of the pack framing: tag, size, name length, name, padding, the
# data (the bytes of a file), padding.
chunk() {
  local tag=$1 name=$2 file=$3
  local n=$(( ${#name} + 1 )) size
  size=$(stat -c %s "$file")
  printf '%s' "$tag"
  words "$size"
  printf "\\x$(printf %02x $n)%s" "$name"
  zeros $(( 1 + (4 - (n + 1) % 4) % 4 ))
  cat "$file"
  zeros $(( (4 - size % 4) % 4 ))
}
bytes() { local f; f=$(mktemp "$tmp/b.XXXXXX"); printf "$1" >"$f"; echo "$f"; }

copy_some() {  # copy_some DEST FILES... (files that do not exist are skipped)
  local dest=$1
  shift
  local f
  for f in "$@"; do
    if [ -f "$f" ]; then cp "$f" "$dest/"; fi
  done
}

make_seeds() {
  local t=$1 d=$fuzz_build/seeds/$1 f
  rm -rf "$d"
  mkdir -p "$d"
  tmp=$(mktemp -d)
  case $t in
    fuzz_pack)
      : >"$d/empty"
      chunk PFHD "" "$(bytes talvex)" >"$d/header_only"
      { chunk PFHD "" "$(bytes talvex)"; chunk RAWD "Raw" "$(bytes 0123456789)"
        chunk IMAG "Pic" "$(bytes 'HEAD\x04\x00\x00\x00\x00')"; } >"$d/three"
      if [ -f "$content_build/talvex.pak" ]; then head -c 32768 "$content_build/talvex.pak" >"$d/pak_head"; fi
      # The regression case below: a header, then 100,000 empty RAWD chunks
      # of 12 bytes each (1.2 MB), doubled up from one chunk.
      mkdir -p "$fuzz_build/regress/$t"
      printf 'RAWD\x00\x00\x00\x00\x01\x00\x00\x00' >"$tmp/chunks"
      for _ in $(seq 17); do cat "$tmp/chunks" "$tmp/chunks" >"$tmp/twice"; mv "$tmp/twice" "$tmp/chunks"; done
      { chunk PFHD "" "$(bytes talvex)"; head -c 1200000 "$tmp/chunks"; } >"$fuzz_build/regress/$t/many_empty_chunks"
      ;;
    fuzz_image)
      copy_some "$d" "$res"/Ball_*.IMAG "$res"/Button_*.IMAG "$res"/Font_Small.IMAG
      { chunk HEAD "" "$(bytes '\x00\x00\x01\x00\x02\x00\x02\x00')"
        chunk DATA "" "$(bytes '\x1f\x00\xff\xff\x00\x00\x1f\x00')"; } >"$d/two_by_two"
      ;;
    fuzz_font)
      for f in "$res"/Font_*.IMAG; do
        [ -f "$f" ] || continue
        { printf '\x10\x10\x10'; cat "$f"; } >"$d/16_$(basename "$f")"
        { printf '\x08\x08\x10'; cat "$f"; } >"$d/8_$(basename "$f")"
      done
      printf '\x08\x08\x10' >"$d/no_picture"
      ;;
    fuzz_sample)
      for f in "$res"/snd_*.SAMP "$res"/inst_*.SAMP; do
        [ -f "$f" ] || continue
        if [ "$(stat -c %s "$f")" -le 65536 ]; then cp "$f" "$d/"; fi
      done
      { chunk HEAD "" "$(bytes '\x00\x00\x01\x00')"; chunk DATA "" "$(bytes '\x80\xff\x00')"; } >"$d/eight_bit"
      ;;
    fuzz_midi) copy_some "$d" "$res"/*.MIDI ;;
    fuzz_midimap) copy_some "$d" assets/music/midimap_default ;;
    fuzz_level) copy_some "$d" "$res"/level_1.OOID "$res"/level_2.OOID "$res"/level_17.OOID "$res"/level_50.OOID ;;
    fuzz_profile)
      profile_file "" 1 >"$d/fresh"
      profile_file "Ann" 17 >"$d/ann"
      profile_file "abcdefghijklmnopqrstuvwx" 51 >"$d/long_name"
      words 514 >"$d/short"
      ;;
    fuzz_settings)
      words 514 0 0 >"$d/on"
      words 514 1 1 >"$d/off"
      words 513 1 0 >"$d/old"
      ;;
    fuzz_level_text) copy_some "$d" levels/01-*.txt levels/1[0-4]-*.txt levels/50-*.txt ;;
    fuzz_level_link)
      # Whole links (from the content build's talvex-level when there is
      # one), and raw deflate data: one stored block, "hello".
      if [ -x "$content_build/talvex-level" ]; then
        for f in levels/01-*.txt levels/1[0-2]-*.txt levels/50-*.txt; do
          "$content_build/talvex-level" link "$f" >"$d/link_$(basename "$f" .txt)" || true
        done
      fi
      printf 'https://example.org/talvex/#level=AQUA-v9oZWxsbw' >"$d/stored_link"
      printf '\x01\x05\x00\xfa\xffhello' >"$d/stored_data"
      printf '#level=' >"$d/empty_link"
      ;;
    fuzz_song_text)
      copy_some "$d" assets/music/Music_*.txt
      { cat assets/music/midimap_default; printf '\n%%%%\n'; cat assets/music/Music_1.txt; } >"$d/with_map"
      ;;
    fuzz_sound_recipe)
      copy_some "$d" assets/sound/snd_*.txt assets/sound/inst_*.txt
      printf 'root c4\nloop 0.1 4\nlength 0.5\ntone ratio=1 wave=saw top=3000\nnoise amp=0.1 bp=800\n' >"$d/looped"
      ;;
    fuzz_shot_script)
      copy_some "$d" tools/shot/examples/*.txt
      printf 'ticks 166\nwait 10\ntap 120 160\nshot a\ndown 1 2\nmove 3 4\nup 5 6\nquit\n' >"$d/every_command"
      ;;
    *) usage ;;
  esac
  rm -rf "$tmp"
}

[ $# -ge 1 ] || usage
case $1 in
  list) printf '%s\n' "${targets[@]}"; exit 0 ;;
  build)
    configure_and_build fuzzers
    for t in "${targets[@]}"; do make_seeds "$t"; done
    exit 0
    ;;
esac
[ $# -eq 2 ] || usage
target=$1
seconds=$2
found=0
for t in "${targets[@]}"; do [ "$t" = "$target" ] && found=1; done
[ $found -eq 1 ] || usage
if [ "${TALVEX_FUZZ_NO_BUILD:-0}" != 1 ]; then configure_and_build "$target"; fi
make_seeds "$target"
corpus=$fuzz_build/corpus/$target
findings=$fuzz_build/findings/$target
mkdir -p "$corpus" "$findings"
cd "$fuzz_build"
# Regression cases, each run once before fuzzing with a generous time limit:
# they are larger than the fuzzer's own inputs (a pack of 100,000 chunks
# once took minutes to open, its table growing by 64 entries at a time).
if [ -d "regress/$target" ]; then
  echo "== $target: regression cases"
  "./$target" -timeout=30 -rss_limit_mb=2048 regress/"$target"/*
fi
echo "== $target for ${seconds}s (seeds: $(ls "seeds/$target" | wc -l))"
exec "./$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=262144 \
  -print_final_stats=1 -artifact_prefix="$root/$findings/" "$root/$corpus" "$root/$fuzz_build/seeds/$target"
