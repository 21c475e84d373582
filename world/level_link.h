// world/level_link.h - a level sent as a link: its text, compressed
// (raw deflate, RFC 1951) and written in base64url, in the fragment of a
// web address, "...#level=<data>", so that no server ever sees it.
//
// The receiving end trusts nothing: link_open decodes the fragment with
// bounded work (a fragment of at most link_fragment_cap characters, a text
// of at most link_text_cap bytes, an inflater that reads every bit at most
// once), parses and compiles the text with the level compiler's bounds, and
// loads the compiled level once to see that the game's loader keeps every
// object. A link that fails any of it gets one message saying what is wrong;
// nothing in it can crash or hang the reader.
//
// Allocates; not for the frame loop. link_open uses the world
// (world/world.h) and needs the catalogue built; the rest is pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pack/writer.h"
#include "world/level_text.h"

// The largest level text a link carries, in bytes.
constexpr size_t link_text_cap = 8192;
// The longest fragment read, in characters (a whole text that does not
// compress at all fits with room to spare).
constexpr size_t link_fragment_cap = 16384;
// What the fragment starts with (after the '#').
constexpr const char* link_key = "level=";

// ---- the pieces -------------------------------------------------------------
// base64url without padding (RFC 4648, section 5).
std::string link_base64url(const uint8_t* bytes, size_t size);
// Decodes base64url; trailing '=' padding is accepted. False on any other
// character or an impossible length.
bool link_unbase64url(const char* text, size_t length, byte_block& out);

// Raw deflate with fixed Huffman codes and LZ77 matches over a 32 KiB
// window: what any inflater (the browser's DecompressionStream too) reads.
byte_block link_deflate(const uint8_t* bytes, size_t size);
// Inflates raw deflate into at most `cap` bytes. 0 with `out` filled; -1
// when the data is damaged (a bad block type, code, length or distance,
// or the data ends inside a block); -2 when it holds more than `cap`
// bytes.
int link_inflate(const uint8_t* bytes, size_t size, size_t cap, byte_block& out);

// ---- whole links --------------------------------------------------------------
// The fragment for a level text: "level=" and the data (no '#').
std::string link_fragment(const std::string& text);

// The level text of a link: a whole web address, or its fragment with or
// without the '#'. False with a one-line message in `error`.
bool link_text(const std::string& link, std::string& text, std::string& error);

// What a link that passed every check gives.
struct link_level {
  std::string text;
  lf_level level;
  byte_block bytes;  // the compiled level
};

// The whole check before a link plays: link_text, the parse, "holds no
// level", the compile, and a load through the game's loader (the world,
// left empty again) that must keep every object. False with one
// message in `error`, "The link's level ..." or "The link ...".
bool link_open(const std::string& link, link_level& out, std::string& error);

// The checks of a level text as a designer writes it, without a link: the
// parse, "holds no level", the compile and the loader's check, in the
// world (left empty again). False with one message in `error`:
// "LINE: message" for an error on a line (the compiler's), else a message
// without a line; `on_a_line`, when not null, says which. The browser's
// level page shows these as the designer types and plays the level it
// gives; the preview puts the file's name before them.
bool link_check_text(const std::string& text, link_level& out, std::string& error,
                     bool* on_a_line = nullptr);

// Loads compiled level bytes into the world and compares what the
// loader kept with the level's tables: false with the reason when it skipped
// a record (a kind the catalogue lacks, a rope whose end was skipped) or
// did not load at all. Leaves the world empty. Shared with the preview.
bool link_loader_keeps(const lf_level& level, const byte_block& bytes, std::string& why);
