// tests/ui/ui_support.cpp - the test pack and the run helpers.
#include "tests/ui/ui_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/audio.h"
#include "gfx/image.h"
#include "pack/registry.h"
#include "pack/writer.h"
#include "platform/headless.h"
#include "shell/frame.h"
#include "game/startup.h"
#include "tests/world/level_bytes.h"
#include "ui/screens.h"
#include "world/catalogue.h"
#include "world/world.h"

namespace fs = std::filesystem;

// Makes a fresh directory under /tmp whose name mkdtemp completes in place, then creates its game/
// and data/ subfolders; pack_dir and data_dir end in a slash so callers append bare file names.
ui_dirs::ui_dirs() {
  char templ[] = "/tmp/talvex-ui-XXXXXX";
  root = mkdtemp(templ);
  pack_dir = root + "/game/";
  data_dir = root + "/data/";
  fs::create_directories(pack_dir);
  fs::create_directories(data_dir);
}

// The error_code overload keeps a removal failure from throwing out of the destructor.
ui_dirs::~ui_dirs() {
  std::error_code ec;
  fs::remove_all(root, ec);
}

// Hashes the name with 32-bit FNV-1a and folds the high half into the low half, so the same name
// always gives the same 16-bit colour and a test can look for a picture by its colour.
uint16_t placeholder_colour(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  uint16_t colour = static_cast<uint16_t>(h ^ (h >> 16));
  // Flipping one bit keeps every placeholder colour different from colour_key, the value the fonts
  // fill their empty cells with.
  if (colour == colour_key) colour ^= 0x0800;
  return colour;
}

namespace {

// Every pixel gets the one colour derived from the name.
byte_block solid(const std::string& name, int w, int h) {
  std::vector<uint16_t> px(static_cast<size_t>(w) * h, placeholder_colour(name));
  return make_image_resource(w, h, px.data());
}

// A font of 16 cells a row and 8 rows; the glyph of code c is a block
// 3 + c % 9 (large) or 2 + c % 5 (small) columns wide.
byte_block font(int cell, uint16_t ink, int base, int spread) {
  // Each cell is cell by cell pixels, so the large font (cell 16) is a 256 by 128 image.
  const int w = cell * 16, h = cell * 8;
  std::vector<uint16_t> px(static_cast<size_t>(w) * h, colour_key);
  for (int c = 0; c < 128; ++c) {
    const int left = (c % 16) * cell, top = (c / 16) * cell;
    // Glyph 20 in the large font sits at left 64, top 16 and is 3 + 20 % 9 = 5 columns wide; rows
    // 0 and cell-1 stay empty, and the x < cell test clips any glyph wider than its cell.
    const int width = base + c % spread;
    for (int y = 1; y < cell - 1; ++y)
      for (int x = 0; x < width && x < cell; ++x) px[(top + y) * w + left + x] = ink;
  }
  return make_image_resource(w, h, px.data());
}

byte_block tone(int period, int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  // Square wave: period samples at +12000, then period at -12000, so period 3 gives the pattern +
  // + + - - -.
  for (int i = 0; i < frames; ++i) s[i] = (i / period) % 2 ? 12000 : -12000;
  return make_sample_resource16(s.data(), s.size());
}

// One-track song: program 0, one note held a quarter, looping for ever.
byte_block song(int key) {
  // Builds a standard MIDI file in memory; be32 appends a value big-endian, as MIDI chunk lengths
  // require.
  byte_block m;
  auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) m.push_back(static_cast<uint8_t>(v >> s));
  };
  const uint8_t track[] = {0x00, 0xC0, 0x00,                                   // program 0
                           0x00, 0x90, static_cast<uint8_t>(key), 100,          // note on
                           0x60, 0x80, static_cast<uint8_t>(key), 0,            // note off
                           0x00, 0xFF, 0x2F, 0x00};                             // end
  m.insert(m.end(), {'M', 'T', 'h', 'd'});
  be32(6);
  // Format 0, one track, 96 ticks per quarter note, which is why the note-off's delta of 0x60 (96)
  // holds the note one quarter.
  m.insert(m.end(), {0, 0, 0, 1, 0, 96});
  m.insert(m.end(), {'M', 'T', 'r', 'k'});
  // The track length must match the bytes that follow, so it is taken from the array itself.
  be32(sizeof track);
  m.insert(m.end(), track, track + sizeof track);
  return m;
}

// A blue ball hanging on a rope from a pin, above a fixed blue pot: cutting
// the rope drops the ball into the pot and wins.
byte_block winnable_level() {
  level_test::level_bytes b;
  // Coordinates are shifted left 16, putting all positions in 16.16 fixed point.
  b.rig(2, 120 << 16, 230 << 16, 0, 2);  // blue pot, fixed
  b.node(0, 120 << 16, 40 << 16);        // pin
  b.node(1, 120 << 16, 100 << 16);       // blue ball
  // The 60-unit rope length equals the gap between the pin at y 40 and the ball at y 100;
  // rope_tap_x and rope_tap_y point at its middle, (120, 70).
  b.rope(0, 0, 1, 60 << 16, 60 << 16);
  return b.build();
}

}  // namespace

void write_test_pack(const std::string& pack_dir, const std::string& skip) {
  pack_builder pack;
  pack.header("talvex test pack");
  auto add = [&](uint32_t type, const std::string& name, const byte_block& data) {
    // A resource is left out only when its name matches skip exactly.
    if (name != skip) pack.add(type, name, data);
  };
  struct picture {
    const char* name;
    int w, h;
  };
  static const picture pictures[] = {
      {"Logo_Screen", 240, 320},       {"Title_Background", 480, 320}, {"Title_Layer1", 240, 50},
      {"Title_Layer2", 240, 58},       {"Title_Layer3", 240, 90},      {"Menu_Background", 240, 320},
      {"Plank1", 240, 110},            {"Plank2", 240, 34},            {"Button_Blue_Off", 16, 16},
      {"Button_Blue_On", 16, 16},      {"Button_Red_On", 16, 16},      {"Button_Green_On", 16, 16},
      {"Button_Back", 48, 20},         {"Button_Left", 16, 16},        {"Button_Right", 16, 16},
      {"Instructions", 240, 320},      {"Keyboard_Uppercase", 240, 128},
      {"Keyboard_Lowercase", 240, 128}, {"Text_Go", 90, 40},          {"Text_Success", 190, 40},
      {"Text_Failure", 216, 40},       {"Text_Ready", 160, 40},        {"Button_Scissors", 44, 44},
      {"Button_Menu", 36, 36},         {"Rope_Selection", 64, 64},     {"Endgame", 240, 320},
      {"Ball_4_Blue", 8, 8},           {"Ball_32_Blue", 16, 16},       {"Pot_Blue", 64, 64},
      {"Rope_Hemp", 64, 64},
  };
  for (const picture& p : pictures) add(type_imag, p.name, solid(p.name, p.w, p.h));
  add(type_imag, "Font_Regular", font(16, 0x0000, 3, 9));
  add(type_imag, "Font_Small", font(8, 0xFFFF, 2, 5));
  add(type_imag, "font_sys", font(8, 0xFFFF, 2, 5));
  int period = 3;
  for (const char* s : {"snd_OK", "snd_Cancel", "snd_Ready", "snd_Cut_Rope", "snd_SelectRope",
                        "snd_Success", "snd_Die", "snd_Ball_In_Pot", "snd_Tone"})
    add(type_samp, s, tone(period++, 1500));
  const std::string map = "program0 = snd_Tone repeat\n";
  add(type_scrp, "midimap_default", byte_block(map.begin(), map.end()));
  int key = 60;
  for (const char* m : {"Music_Title", "Music_1", "Music_2", "Music_3", "Music_4", "Music_End"})
    add(type_midi, m, song(key++));
  for (const char* l : {"level_1", "level_2", "level_50"}) add(type_ooid, l, winnable_level());
  // A failed save only prints a message, so a test then fails later when the pack is opened.
  if (pack.save(pack_dir + "talvex.pak") != 0) std::fprintf(stderr, "cannot write the test pack\n");
}

void open_resources(const ui_dirs& dirs) {
  headless_reset();
  headless_set_exe_dir(dirs.pack_dir);
  headless_set_user_dir(dirs.data_dir);
  frame_services_reset();
  screens_reset();
  shell_start();
  zu_music_volume(65536);
  g_registry->addtype(type_ooid, nullptr, nullptr);
  g_registry->addpack((dirs.pack_dir + "talvex.pak").c_str());
  g_registry->loadall();
  // The instrument map and catalogue come after loadall, which reads the pack they draw on.
  zu_midi_loadmap(getres(type_scrp, "midimap_default"));
  build_catalogue();
  settings_load();
  zu_sfx_enable(1);
  zu_music_enable(1);
}

void close_resources() {
  // The world is cleared while the shell is still running, before shell_stop.
  clear_world();
  shell_stop();
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file leaves the stream failed, so the vector comes back empty.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

profile make_profile(const char* name, int highest_level) {
  profile p;
  // Zeroing first fixes the padding and unused name bytes, so two profiles made alike match byte
  // for byte when written.
  std::memset(&p, 0, sizeof p);
  p.version = save_version;
  // snprintf cuts a long name to fit the field and always ends it with a null.
  std::snprintf(p.name, sizeof p.name, "%s", name);
  p.highest_level = highest_level;
  return p;
}

void write_profile_file(const std::string& data_dir, int slot, const profile& p) {
  // Slot 3 gives save.003; the prefix is fixed, so slot 10 gives save.0010. The struct is written
  // raw, byte for byte.
  std::ofstream out(data_dir + "save.00" + std::to_string(slot), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&p), sizeof p);
}

profile read_profile_file(const std::string& data_dir, int slot) {
  profile p;
  std::memset(&p, 0, sizeof p);
  const std::vector<uint8_t> bytes = file_bytes(data_dir + "save.00" + std::to_string(slot));
  // Copies at most sizeof p bytes; a short or missing file leaves the rest of the profile zero.
  std::memcpy(&p, bytes.data(), std::min(bytes.size(), sizeof p));
  return p;
}
