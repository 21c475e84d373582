// tools/level/levelfmt.cpp - level text parser, OOID writer and reader.
#include "tools/level/levelfmt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "pack/chunk.h"
#include "world/level_format.h"

namespace {

// Caps each of the four tables at 256 entries. Parsing checks the count before each append,
// resolve checks it again after the theme pictures are added, and decoding rejects a record chunk
// that holds more.
constexpr int table_size = 256;

// ---- kind names ---------------------------------------------------------

struct kind_name {
  const char* name;
  int kind;
};

// Kind 0 is the pin. name_and_check relies on this when it names decoded nodes "pin" or "ball". A
// multi-word name such as "blue ball" is matched word by word by match_kind.
const kind_name node_kinds[] = {
    {"pin", 0},        {"blue ball", 1},  {"gold ball", 2},   {"red ball", 3},
    {"steel ball", 4}, {"heavy ball", 5}, {"green ball", 6},  {"purple ball", 7},
};

// Rig kinds in the order of their numbers, with pot kinds 8 and 9 listed after the others. Lookups
// search by the kind field, not by the index in the array.
const kind_name rig_kinds[] = {
    {"red pot", 0},     {"gold pot", 1}, {"blue pot", 2},     {"beam", 3},
    {"short sling", 4}, {"sling", 5},    {"bar", 6},          {"dark bar", 7},
    {"green pot", 8},   {"purple pot", 9},
};

// Picture kinds 10 to 23 and 26 to 27 are the ones the themes table below places automatically.
// The others can only be placed by hand.
const kind_name image_kinds[] = {
    {"platform", 0},
    {"short platform", 1},
    {"platform b", 2},
    {"short platform b", 3},
    {"platform c", 4},
    {"short platform c", 5},
    {"platform d", 6},
    {"short platform d", 7},
    {"wooden platform", 8},
    {"short wooden platform", 9},
    {"space background", 10},
    {"space layer1", 11},
    {"space ground", 12},
    {"forest background", 13},
    {"forest ground", 14},
    {"clouds background", 15},
    {"clouds ground", 16},
    {"dungeon background", 17},
    {"dungeon ground", 18},
    {"cliff background", 19},
    {"cliff layer1", 20},
    {"cliff ground", 21},
    {"ice background", 22},
    {"ice ground", 23},
    {"springy platform", 24},
    {"short springy platform", 25},
    {"marble background", 26},
    {"marble ground", 27},
    {"platform e", 28},
    {"short platform e", 29},
};

// Kind 0 has two spellings. The parser accepts both, but name_of returns the first entry that
// matches, so text written back always says "rope".
const kind_name rope_kinds[] = {
    {"rope", 0}, {"hemp rope", 0}, {"chain", 1}, {"pole", 2}, {"strong rope", 3},
};

// Linear search by kind number. It returns an empty string for a number with no entry, and
// lf_to_text then falls back to the generic "… kind N" form.
template <size_t N>
std::string name_of(const kind_name (&table)[N], int kind) {
  for (const kind_name& k : table)
    if (k.kind == kind) return k.name;
  return {};
}

// Themes: background, optional Layer1, ground strip (scene image kinds) and
// the ground outline's offset from the strip's centre.
struct theme_info {
  // The theme's keyword in a "theme NAME" line. The parser compares it with the whole word.
  const char* name;
  // Picture kinds from image_kinds. A layer1 of -1 means the theme has no middle layer, so resolve
  // places two pictures instead of three.
  int background, layer1, ground;
  // Distance in screen units from the strip's centre to its ground outline. theme_strip_centre
  // subtracts it, and lf_theme_ground_y adds it back.
  double outline_offset;
};

const theme_info themes[] = {
    {"space", 10, 11, 12, -8.5},   {"forest", 13, -1, 14, 14.5}, {"clouds", 15, -1, 16, 7.5},
    {"dungeon", 17, -1, 18, -12.5}, {"cliff", 19, 20, 21, -3.5},  {"ice", 22, -1, 23, -7.5},
    {"marble", 26, -1, 27, -14.5},
};
// Number of rows in themes, used to bound theme lookups by index.
constexpr int theme_count = static_cast<int>(sizeof(themes) / sizeof(themes[0]));

// Every theme's ground surface lies at y 300. The strips are 80 rows tall
// and clear above their outline, so centred at 300 - offset they reach
// below the bottom of the screen with the ground showing from y 300 down.
constexpr double ground_surface = 300.0;
// Centre of theme t's ground strip in screen units. Example: forest's offset is 14.5, so its strip
// is centred at 300 - 14.5 = 285.5.
double theme_strip_centre(int t) { return ground_surface - themes[t].outline_offset; }

// ---- fixed arithmetic as the loader does it -----------------------------

int32_t fmul(int32_t a, int32_t b) {
  // Multiplies two 16.16 fixed values. The product is widened to 64 bits so it cannot overflow,
  // shifted down 16 bits, and cut back to 32 bits through unsigned types, so large results wrap.
  // Example: 2.0 (131072) times 1.5 (98304) gives 196608, which is 3.0.
  return static_cast<int32_t>(static_cast<uint32_t>(
      static_cast<uint64_t>((static_cast<int64_t>(a) * static_cast<int64_t>(b)) >> 16)));
}

// Length of a fixed vector. The squares are summed in 64 bits and the root is cut toward zero, and
// the result stays in the same fixed units. Example: (3<<16, 4<<16) gives 5<<16.
int32_t flen(int32_t x, int32_t y) {
  const int64_t s = static_cast<int64_t>(x) * x + static_cast<int64_t>(y) * y;
  return static_cast<int32_t>(std::sqrt(static_cast<double>(s)));
}

// Cosine and sine of a 16.16 angle in radians. The angle goes through float before the double trig
// call, and the results are scaled by 65535, so a unit value comes out as 65535, not 65536.
void rot_cache(int32_t angle, int32_t& c, int32_t& s) {
  const double a = static_cast<double>(static_cast<float>(angle) * (1.0f / 65536.0f));
  c = static_cast<int32_t>(std::cos(a) * 65535.0);
  s = static_cast<int32_t>(std::sin(a) * 65535.0);
}

// World position of a node slot. If the node's rig index is in range and that rig is not an empty
// slot, the node's x and y are offsets in the rig's frame. They are rotated by the rig's angle and
// added to its position, with the sums done in uint32 so they wrap. Otherwise the node's own x and
// y are returned unchanged.
void world_pos(const lf_level& lv, int slot, int32_t& x, int32_t& y) {
  const lf_node& n = lv.nodes[static_cast<size_t>(slot)];
  x = n.x;
  y = n.y;
  if (n.rig >= 0 && n.rig < static_cast<int>(lv.rigs.size()) &&
      lv.rigs[static_cast<size_t>(n.rig)].kind >= 0) {
    const lf_rig& g = lv.rigs[static_cast<size_t>(n.rig)];
    int32_t c, s;
    rot_cache(g.angle, c, s);
    x = static_cast<int32_t>(static_cast<uint32_t>(g.x) + static_cast<uint32_t>(fmul(c, n.x)) +
                             static_cast<uint32_t>(fmul(-s, n.y)));
    y = static_cast<int32_t>(static_cast<uint32_t>(g.y) + static_cast<uint32_t>(fmul(s, n.x)) +
                             static_cast<uint32_t>(fmul(c, n.y)));
  }
}

// ---- number text --------------------------------------------------------

bool parse_number(const std::string& s, double& v) {
  // The whole word must be consumed and the value must be finite. This rejects "1x", "inf" and
  // "nan".
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == 0 && std::isfinite(v);
}

// Base-10 integer. The entire word must parse, and the value must lie within -2147483647 to
// 2147483647.
bool parse_int(const std::string& s, int& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  const long l = std::strtol(s.c_str(), &end, 10);
  if (!end || *end != 0 || l < -2147483647L || l > 2147483647L) return false;
  v = static_cast<int>(l);
  return true;
}

// Converts to 16.16 with rounding to nearest. Values of 32768 or more in magnitude are refused.
// Example: 1.5 becomes 98304, and -0.25 becomes -16384.
bool to_fixed(double v, int32_t& out) {
  if (v <= -32768.0 || v >= 32768.0) return false;
  out = static_cast<int32_t>(std::llround(v * 65536.0));
  return true;
}

// Shortest decimal text of a value that reads back to the same raw fixed.
std::string format_fixed_raw(int32_t raw) {
  // Tries 0 to 7 decimals and stops at the first text that reads back to the same raw value. If
  // none of them matches, the 7-decimal text is returned. Example: raw 98304 prints as "2" at 0
  // decimals, which reads back as 131072, so the 1-decimal text "1.5" is used.
  char buf[64];
  for (int digits = 0; digits <= 7; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, raw / 65536.0);
    double v = 0;
    int32_t back = 0;
    if (parse_number(buf, v) && to_fixed(v, back) && back == raw) break;
  }
  return buf;
}

// Degrees to 16.16 radians, rounded. Example: 90 degrees is about 1.5708 rad, and 1.5708 × 65536 ≈
// 102943.7, which rounds to 102944.
int32_t degrees_to_raw(double deg) {
  return static_cast<int32_t>(std::llround(deg * 3.14159265358979323846 / 180.0 * 65536.0));
}

// Shortest degree text, up to 6 decimals, that degrees_to_raw turns back into the same raw value.
// If none matches, the raw value is written in radians with " rad", a form the parser's angle
// option also accepts.
std::string format_angle(int32_t raw) {
  char buf[64];
  for (int digits = 0; digits <= 6; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*f", digits, raw / 65536.0 * 180.0 / 3.14159265358979323846);
    double v = 0;
    if (parse_number(buf, v) && degrees_to_raw(v) == raw) return buf;
  }
  return format_fixed_raw(raw) + " rad";
}

// ---- parsing ------------------------------------------------------------

std::vector<std::string> split_words(const std::string& line) {
  // Splits on any whitespace and drops empty words. Kind names are split the same way when they
  // are compared.
  std::vector<std::string> w;
  std::istringstream in(line);
  std::string t;
  while (in >> t) w.push_back(t);
  return w;
}

// Object names must start with a letter or '_'. After that, letters, digits, '_' and '-' are
// allowed, so "theme-ground" is a valid name.
bool is_name(const std::string& s) {
  if (s.empty()) return false;
  const unsigned char c0 = static_cast<unsigned char>(s[0]);
  if (!std::isalpha(c0) && c0 != '_') return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  return true;
}

// The table an object goes into. A name in the names map also records its table, so every cross
// reference can check that it points at the right kind of object.
enum class table { node, rig, image, rope };

// Word for the table used in error messages.
const char* table_word(table t) {
  switch (t) {
    case table::node: return "ball or pin";
    case table::rig: return "pot or sling";
    case table::image: return "picture";
    case table::rope: return "rope";
  }
  return "";
}

// Longest kind phrase at the start of the words. Generic forms
// "node kind N", "rig kind N", "image kind N", "rope kind N" are accepted too.
bool match_kind(const std::vector<std::string>& w, table& t, int& kind, size_t& used) {
  // Finds the longest kind phrase that matches the leading words, across all four tables. A later
  // entry replaces the current match only if it is strictly longer. Example: for "short platform b
  // …", "short platform" matches 2 words but "short platform b" matches 3 and wins. used tells
  // object where the name word sits.
  size_t best = 0;
  auto try_table = [&](const kind_name* begin, const kind_name* end, table which) {
    for (const kind_name* k = begin; k != end; ++k) {
      const std::vector<std::string> p = split_words(k->name);
      if (p.size() <= best || p.size() > w.size()) continue;
      bool same = true;
      for (size_t i = 0; i < p.size() && same; ++i) same = p[i] == w[i];
      if (same) {
        best = p.size();
        t = which;
        kind = k->kind;
      }
    }
  };
  try_table(std::begin(node_kinds), std::end(node_kinds), table::node);
  try_table(std::begin(rig_kinds), std::end(rig_kinds), table::rig);
  try_table(std::begin(image_kinds), std::end(image_kinds), table::image);
  try_table(std::begin(rope_kinds), std::end(rope_kinds), table::rope);
  // Generic form "node kind N" and the like. It takes 3 words and accepts N below 64, or below 256
  // for images. These are the same limits name_and_check enforces, so any decoded kind can be
  // written out.
  if (w.size() >= 3 && w[1] == "kind") {
    const struct { const char* word; table t; int limit; } generic[] = {
        {"node", table::node, 64}, {"rig", table::rig, 64},
        {"image", table::image, 256}, {"rope", table::rope, 64}};
    for (const auto& g : generic) {
      int k = 0;
      if (w[0] == g.word && parse_int(w[2], k) && k >= 0 && k < g.limit) {
        t = g.t;
        kind = k;
        best = 3;
      }
    }
  }
  used = best;
  return best > 0;
}

// A name read from the text together with the line it came from. Names are resolved only after
// every line is read, so an object can be named before the line that defines it, and errors still
// report the line of the reference.
struct pending_ref {
  int line;
  std::string name;
};

// Reads a level in two passes. run appends each object to lv as its line is read and queues every
// name it refers to, then resolve binds those names to slots. lv and error belong to the caller,
// and line counts the text lines for messages.
struct parser {
  parser(lf_level& level, std::string& err) : lv(level), error(err) {}
  lf_level& lv;
  std::string& error;
  int line = 0;

  struct named {
    table t;
    int slot;
  };
  // One namespace shared by all four tables, so a rope cannot reuse a ball's name. Each entry maps
  // a name to its table and slot.
  std::map<std::string, named> names;
  // Kept parallel to lv.nodes, with one entry pushed for each node, including empty slots. An
  // empty name means the node is not carried.
  std::vector<pending_ref> node_carrier;  // per node: rig name to resolve
  // Kept parallel to lv.ropes. Empty rope slots get empty names, and resolve skips them.
  std::vector<std::pair<pending_ref, pending_ref>> rope_ends;  // per rope
  struct rope_len {
    bool has_length = false, has_slack = false, has_previous = false;
    double length = 0, slack = 0, previous = 0;
  };
  // Length options as written for each rope. They are turned into fixed values only in resolve,
  // once the ends are known.
  std::vector<rope_len> rope_lengths;
  // Kept parallel to lv.solution: the rope each tap cuts.
  std::vector<pending_ref> tap_rope;
  // One list per order line. resolve turns each list into slots in lv.orders.
  std::vector<std::vector<pending_ref>> order_ropes;
  // Kept parallel to lv.deadlines. Those entries are pushed with rope -1 and are filled in by the
  // same index.
  std::vector<pending_ref> deadline_ropes;

  // Writes "LINE: message" into error and returns false, so callers can simply return its result.
  bool fail(int at, const std::string& msg) {
    error = std::to_string(at) + ": " + msg;
    return false;
  }
  bool fail(const std::string& msg) { return fail(line, msg); }

  // Registers a name for a slot. It fails on an invalid name or on a name already used in any
  // table.
  bool define(const std::string& name, table t, int slot) {
    if (!is_name(name))
      return fail("'" + name + "' is not a name (letters, digits, '_' and '-', "
                  "starting with a letter)");
    auto it = names.find(name);
    if (it != names.end()) return fail("duplicate name '" + name + "'");
    names[name] = named{t, slot};
    return true;
  }

  // Reads word i as a number. A word past the end of the line is reported as missing rather than
  // malformed.
  bool need_number(const std::vector<std::string>& w, size_t i, const char* what, double& v) {
    if (i >= w.size()) return fail(std::string("missing ") + what);
    if (!parse_number(w[i], v)) return fail("'" + w[i] + "' is not a number (" + what + ")");
    return true;
  }
  // Like need_number, but also converts to 16.16 and reports a value outside ±32768 as out of
  // range.
  bool need_fixed(const std::vector<std::string>& w, size_t i, const char* what, int32_t& v) {
    double d = 0;
    if (!need_number(w, i, what, d)) return false;
    if (!to_fixed(d, v)) return fail(std::string(what) + " out of range");
    return true;
  }
  bool need_int(const std::vector<std::string>& w, size_t i, const char* what, int& v) {
    if (i >= w.size()) return fail(std::string("missing ") + what);
    if (!parse_int(w[i], v)) return fail("'" + w[i] + "' is not a whole number (" + what + ")");
    return true;
  }

  // Called before each append, so a table that already holds 256 entries refuses the 257th.
  bool table_full(size_t count, table t) {
    if (count >= table_size)
      return fail(std::string("more than 256 objects of the ") + table_word(t) + " table");
    return true;
  }

  // Parses the options after a kind phrase and the name at w[i]. Options may come in any order,
  // and a repeated option overwrites the earlier one. "at X Y" is required. The object is appended
  // only after every option has parsed. Ropes have a different syntax and are handed to rope().
  bool object(const std::vector<std::string>& w, table t, int kind, size_t i) {
    if (i >= w.size()) return fail("missing the object's name after its kind");
    const std::string name = w[i++];
    if (t == table::rope) return rope(w, kind, name, i);
    int32_t x = 0, y = 0;
    bool have_at = false;
    lf_node node;
    lf_rig rig;
    lf_image img;
    std::string carrier;
    bool moving = false, have_window = false;
    while (i < w.size()) {
      const std::string& opt = w[i];
      if (opt == "at") {
        if (!need_fixed(w, i + 1, "x", x) || !need_fixed(w, i + 2, "y", y)) return false;
        have_at = true;
        i += 3;
      } else if (t == table::node && opt == "on") {
        if (i + 1 >= w.size()) return fail("'on' needs the name of a pot or sling");
        carrier = w[i + 1];
        i += 2;
      } else if (t == table::rig && (opt == "fixed" || opt == "axle" || opt == "free")) {
        // Mode numbers: fixed is 2, axle is 1, free is 0. "mode N" sets any other number directly.
        rig.mode = opt == "fixed" ? 2 : opt == "axle" ? 1 : 0;
        i += 1;
      } else if (t == table::rig && opt == "mode") {
        if (!need_int(w, i + 1, "mode", rig.mode)) return false;
        i += 2;
      } else if (t == table::rig && opt == "angle") {
        double a = 0;
        if (!need_number(w, i + 1, "angle", a)) return false;
        // With "rad" the number is taken as radians in 16.16. Without it, the number is degrees.
        if (i + 2 < w.size() && w[i + 2] == "rad") {
          if (!to_fixed(a, rig.angle)) return fail("angle out of range");
          i += 3;
        } else {
          // Limits the degrees so degrees_to_raw stays well within int32. 100000 degrees is about
          // 1745 rad, about 1.14e8 raw.
          if (std::fabs(a) > 100000.0) return fail("angle out of range");
          rig.angle = degrees_to_raw(a);
          i += 2;
        }
      } else if (t == table::image && opt == "layer") {
        int l = 0;
        if (!need_int(w, i + 1, "layer", l)) return false;
        img.layer = l;
        i += 2;
      } else if (t == table::image && opt == "moving") {
        if (!need_fixed(w, i + 1, "x velocity", img.vx) ||
            !need_fixed(w, i + 2, "y velocity", img.vy))
          return false;
        moving = true;
        i += 3;
      } else if (t == table::image && opt == "from") {
        int a = 0, b = 0;
        if (!need_int(w, i + 1, "first step", a)) return false;
        if (i + 2 >= w.size() || w[i + 2] != "until") return fail("'from' needs 'until'");
        if (!need_int(w, i + 3, "last step", b)) return false;
        img.move_from = a;
        img.move_until = b;
        have_window = true;
        i += 4;
      } else {
        return fail("unknown word '" + opt + "' for a " + table_word(t));
      }
    }
    // The position is checked only after all options are read, so "at" may come anywhere on the
    // line.
    if (!have_at) return fail("'" + name + "' needs a position: at X Y");
    switch (t) {
      case table::node:
        if (!table_full(lv.nodes.size(), t)) return false;
        // The slot is the table's size before the push, so the name maps to the index the object
        // is about to take.
        if (!define(name, t, static_cast<int>(lv.nodes.size()))) return false;
        node.name = name;
        node.kind = kind;
        node.x = x;
        node.y = y;
        node.line = line;
        lv.nodes.push_back(node);
        node_carrier.push_back({line, carrier});
        break;
      case table::rig:
        if (!table_full(lv.rigs.size(), t)) return false;
        if (!define(name, t, static_cast<int>(lv.rigs.size()))) return false;
        rig.name = name;
        rig.kind = kind;
        rig.x = x;
        rig.y = y;
        rig.line = line;
        lv.rigs.push_back(rig);
        break;
      case table::image:
        if (!table_full(lv.images.size(), t)) return false;
        if (!define(name, t, static_cast<int>(lv.images.size()))) return false;
        // "moving" without "from … until …" gets the window 0 to 1.
        if (moving && !have_window) {
          img.move_from = 0;
          img.move_until = 1;
        }
        img.name = name;
        img.kind = kind;
        img.x = x;
        img.y = y;
        img.line = line;
        lv.images.push_back(img);
        break;
      case table::rope:
        break;
    }
    return true;
  }

  // A rope line must continue "from A to B" directly after the name. Each later option is a word
  // followed by one number. The ends are kept as text until resolve.
  bool rope(const std::vector<std::string>& w, int kind, const std::string& name, size_t i) {
    if (i + 4 > w.size() || w[i] != "from" || w[i + 2] != "to")
      return fail("a rope needs its ends: from NAME to NAME");
    rope_len len;
    const std::string a = w[i + 1], b = w[i + 3];
    i += 4;
    while (i < w.size()) {
      const std::string& opt = w[i];
      if (opt == "length") {
        if (!need_number(w, i + 1, "length", len.length)) return false;
        len.has_length = true;
      } else if (opt == "slack") {
        if (!need_number(w, i + 1, "slack", len.slack)) return false;
        len.has_slack = true;
      } else if (opt == "previous") {
        if (!need_number(w, i + 1, "previous length", len.previous)) return false;
        len.has_previous = true;
      } else {
        return fail("unknown word '" + opt + "' for a rope");
      }
      // Each rope option takes exactly two words: the option and its number.
      i += 2;
    }
    // slack is measured from the ends' distance and length replaces that distance, so the two
    // cannot both apply.
    if (len.has_length && len.has_slack) return fail("a rope takes 'length' or 'slack', not both");
    if (!table_full(lv.ropes.size(), table::rope)) return false;
    if (!define(name, table::rope, static_cast<int>(lv.ropes.size()))) return false;
    lf_rope r;
    r.name = name;
    r.kind = kind;
    r.line = line;
    lv.ropes.push_back(r);
    rope_ends.push_back({{line, a}, {line, b}});
    rope_lengths.push_back(len);
    return true;
  }

  // Appends an unnamed placeholder with kind -1 so later objects keep their slot numbers. Nodes
  // and ropes also push blank entries to their parallel vectors to keep the indexes aligned.
  bool empty_slot(const std::vector<std::string>& w) {
    if (w.size() != 2) return fail("'empty' takes one word: node, rig, image or rope");
    if (w[1] == "node") {
      if (!table_full(lv.nodes.size(), table::node)) return false;
      lf_node n;
      n.kind = -1;
      n.line = line;
      lv.nodes.push_back(n);
      node_carrier.push_back({line, ""});
    } else if (w[1] == "rig") {
      if (!table_full(lv.rigs.size(), table::rig)) return false;
      lf_rig g;
      g.kind = -1;
      g.line = line;
      lv.rigs.push_back(g);
    } else if (w[1] == "image") {
      if (!table_full(lv.images.size(), table::image)) return false;
      lf_image m;
      m.kind = -1;
      m.line = line;
      lv.images.push_back(m);
    } else if (w[1] == "rope") {
      if (!table_full(lv.ropes.size(), table::rope)) return false;
      lf_rope r;
      r.kind = -1;
      r.line = line;
      lv.ropes.push_back(r);
      rope_ends.push_back({{line, ""}, {line, ""}});
      rope_lengths.push_back({});
    } else {
      return fail("'empty' takes node, rig, image or rope, not '" + w[1] + "'");
    }
    return true;
  }

  // A tap names integer screen coordinates inside 240 by 320, a step that is not negative, and the
  // rope it cuts. Steps must not decrease, but two taps may share a step.
  bool tap(const std::vector<std::string>& w) {
    // tap X Y step S cuts ROPE
    lf_tap t;
    if (w.size() != 7 || w[3] != "step" || w[5] != "cuts")
      return fail("a tap reads: tap X Y step S cuts ROPE");
    if (!need_int(w, 1, "tap x", t.x) || !need_int(w, 2, "tap y", t.y) ||
        !need_int(w, 4, "step", t.step))
      return false;
    if (t.x < 0 || t.x >= 240 || t.y < 0 || t.y >= 320) return fail("tap outside the screen");
    if (t.step < 0) return fail("negative step");
    if (!lv.solution.empty() && t.step < lv.solution.back().step)
      return fail("taps must be in step order");
    t.line = line;
    lv.solution.push_back(t);
    tap_rope.push_back({line, w[6]});
    return true;
  }

  int theme_images_for(int th) {
    return themes[th].layer1 >= 0 ? 3 : 2;
  }

  // For each line, a trailing '\r' is dropped so CRLF text reads the same, everything from '#' on
  // is cut off, and the rest is split into words. After "solution", only tap lines are allowed.
  // Any line whose first word is not a keyword must start with a kind phrase.
  bool run(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    bool in_solution = false;
    int theme_line = 0;
    while (std::getline(in, raw)) {
      ++line;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const size_t hash = raw.find('#');
      const std::string body = hash == std::string::npos ? raw : raw.substr(0, hash);
      const std::vector<std::string> w = split_words(body);
      if (w.empty()) continue;
      if (w[0] == "title") {
        // The title is the raw rest of the line, trimmed of spaces and tabs at both ends, so inner
        // spacing is kept. Example: "title  My  Level " gives "My  Level".
        const size_t at = body.find("title") + 5;
        size_t s = body.find_first_not_of(" \t", at);
        size_t e = body.find_last_not_of(" \t");
        lv.title = s == std::string::npos ? "" : body.substr(s, e - s + 1);
        continue;
      }
      if (w[0] == "theme") {
        if (w.size() != 2) return fail("a theme line reads: theme NAME");
        // A second theme line is refused, and the message names the line of the first.
        if (theme_line) return fail("a second theme line (the first is on line " +
                                    std::to_string(theme_line) + ")");
        int th = -1;
        for (int t = 0; t < theme_count; ++t)
          if (w[1] == themes[t].name) th = t;
        if (th < 0) return fail("unknown theme '" + w[1] + "'");
        lv.theme = th;
        theme_line = line;
        continue;
      }
      if (w[0] == "solution") {
        if (w.size() != 1) return fail("'solution' stands alone on its line");
        in_solution = true;
        continue;
      }
      if (w[0] == "tap") {
        if (!in_solution) return fail("a tap before the 'solution' line");
        if (!tap(w)) return false;
        continue;
      }
      if (in_solution) return fail("only taps may follow the 'solution' line");
      if (w[0] == "order") {
        if (w.size() < 3) return fail("an order line names two ropes or more: order ROPE ROPE ...");
        std::vector<pending_ref> refs;
        for (size_t i = 1; i < w.size(); ++i) refs.push_back({line, w[i]});
        order_ropes.push_back(refs);
        continue;
      }
      if (w[0] == "deadline") {
        int from = 0, to = 0;
        if (w.size() != 6 || w[2] != "from" || w[4] != "to")
          return fail("a deadline line reads: deadline ROPE from STEP to STEP");
        if (!need_int(w, 3, "deadline step", from) || !need_int(w, 5, "deadline step", to)) return false;
        if (from < 0 || to < from) return fail("a deadline runs from a step to a later one");
        deadline_ropes.push_back({line, w[1]});
        // The rope is not known yet, so -1 marks the slot until resolve fills it in.
        lv.deadlines.push_back({-1, from, to});
        continue;
      }
      if (w[0] == "empty") {
        if (!empty_slot(w)) return false;
        continue;
      }
      // match_kind fills these in, and used is the index of the name word for object().
      table t = table::node;
      int kind = 0;
      size_t used = 0;
      if (!match_kind(w, t, kind, used)) return fail("unknown kind '" + w[0] + "'");
      if (!object(w, t, kind, used)) return false;
    }
    // The theme's line is passed along so errors about the theme pictures point at that line.
    return resolve(theme_line);
  }

  // Binds the queued names and fills in derived values, in this order: theme pictures, carriers,
  // ropes, taps, orders, deadlines. Carriers must be set before ropes because rope distances
  // depend on carried node positions. Inserting the theme pictures shifts the image slots recorded
  // in names, but nothing below looks up image slots.
  bool resolve(int theme_line) {
    // The theme's pictures take the first image slots, so the background is
    // drawn before everything else.
    if (lv.theme >= 0) {
      const theme_info& th = themes[lv.theme];
      std::vector<lf_image> placed;
      lf_image bg;
      bg.name = "theme-background";
      bg.kind = th.background;
      // The background and layer1 pictures sit at (120, 160) in 16.16, the centre of the 240 by
      // 320 area that taps are checked against.
      bg.x = 120 << 16;
      bg.y = 160 << 16;
      bg.layer = 0;
      bg.line = theme_line;
      placed.push_back(bg);
      if (th.layer1 >= 0) {
        lf_image l1 = bg;
        l1.name = "theme-layer1";
        l1.kind = th.layer1;
        l1.layer = 1;
        placed.push_back(l1);
      }
      lf_image gr = bg;
      gr.name = "theme-ground";
      gr.kind = th.ground;
      // The ground strip's centre, converted to 16.16. Example: forest's centre of 285.5 becomes
      // 18710528.
      gr.y = static_cast<int32_t>(std::llround(theme_strip_centre(lv.theme) * 65536.0));
      gr.layer = 2;
      placed.push_back(gr);
      // The theme pictures count against the 256 cap together with the pictures placed by hand.
      if (lv.images.size() + placed.size() > table_size)
        return fail(theme_line, "more than 256 objects of the picture table");
      // These names were never passed to define, so a user object already called "theme-ground" or
      // similar is caught here.
      for (const lf_image& m : placed)
        if (names.count(m.name)) return fail(theme_line, "the name '" + m.name + "' is taken by the theme");
      lv.images.insert(lv.images.begin(), placed.begin(), placed.end());
      lv.theme_images = static_cast<int>(placed.size());
    }
    // Only a pot or sling can carry a node. The slot stored is the rig's index, which world_pos
    // then uses.
    for (size_t i = 0; i < lv.nodes.size(); ++i) {
      const pending_ref& c = node_carrier[i];
      if (c.name.empty()) continue;
      auto it = names.find(c.name);
      if (it == names.end()) return fail(c.line, "unknown name '" + c.name + "'");
      if (it->second.t != table::rig)
        return fail(c.line, "'" + c.name + "' is not a pot or sling; only they carry pins");
      lv.nodes[i].rig = it->second.slot;
    }
    // Rope ends must be two different named nodes. rest and previous default to the ends' current
    // distance. length replaces rest, slack adds to that distance, and previous replaces the
    // second value. Example: ends 30 apart with slack 5 gives a rest of 35.0 in 16.16.
    for (size_t i = 0; i < lv.ropes.size(); ++i) {
      if (lv.ropes[i].kind < 0) continue;
      const pending_ref* ends[2] = {&rope_ends[i].first, &rope_ends[i].second};
      int slots[2] = {0, 0};
      for (int e = 0; e < 2; ++e) {
        auto it = names.find(ends[e]->name);
        if (it == names.end())
          return fail(ends[e]->line, "rope end '" + ends[e]->name + "' does not exist");
        if (it->second.t != table::node)
          return fail(ends[e]->line, "rope end '" + ends[e]->name + "' is a " +
                                         table_word(it->second.t) + ", not a ball or pin");
        slots[e] = it->second.slot;
      }
      if (slots[0] == slots[1])
        return fail(lv.ropes[i].line, "a rope needs two different ends");
      lf_rope& r = lv.ropes[i];
      r.a = slots[0];
      r.b = slots[1];
      const int32_t d = lf_node_distance(lv, r.a, r.b);
      const rope_len& len = rope_lengths[i];
      // Points line at the rope's own line so the fail(msg) calls below report it.
      line = r.line;
      r.rest = d;
      r.previous = d;
      if (len.has_length && !to_fixed(len.length, r.rest)) return fail("length out of range");
      if (len.has_slack) {
        int32_t s = 0;
        if (!to_fixed(len.slack, s)) return fail("slack out of range");
        r.rest = d + s;
      }
      if (len.has_previous && !to_fixed(len.previous, r.previous))
        return fail("previous length out of range");
      if (r.rest < 0) return fail("negative rope length");
    }
    for (size_t i = 0; i < lv.solution.size(); ++i) {
      const pending_ref& p = tap_rope[i];
      auto it = names.find(p.name);
      if (it == names.end()) return fail(p.line, "unknown rope '" + p.name + "'");
      if (it->second.t != table::rope) return fail(p.line, "'" + p.name + "' is not a rope");
      lv.solution[i].rope = it->second.slot;
    }
    // The same rope may appear in several order lines, but only once within any one of them.
    for (const std::vector<pending_ref>& refs : order_ropes) {
      std::vector<int> order;
      for (const pending_ref& p : refs) {
        auto it = names.find(p.name);
        if (it == names.end()) return fail(p.line, "unknown rope '" + p.name + "'");
        if (it->second.t != table::rope) return fail(p.line, "'" + p.name + "' is not a rope");
        if (std::find(order.begin(), order.end(), it->second.slot) != order.end())
          return fail(p.line, "rope '" + p.name + "' twice in one order");
        order.push_back(it->second.slot);
      }
      lv.orders.push_back(order);
    }
    for (size_t i = 0; i < deadline_ropes.size(); ++i) {
      const pending_ref& p = deadline_ropes[i];
      auto it = names.find(p.name);
      if (it == names.end()) return fail(p.line, "unknown rope '" + p.name + "'");
      if (it->second.t != table::rope) return fail(p.line, "'" + p.name + "' is not a rope");
      // Every earlier deadline has already been resolved, so comparing with those entries is
      // enough to find a second deadline on the same rope.
      for (size_t j = 0; j < i; ++j)
        if (lv.deadlines[j].rope == it->second.slot) return fail(p.line, "rope '" + p.name + "' has two deadlines");
      lv.deadlines[i].rope = it->second.slot;
    }
    return true;
  }
};

// Appends one record written by `write` (world/level_format.h).
template <typename R>
void put_record(byte_block& out, const R& record, void (*write)(const R&, uint8_t*), uint32_t size) {
  // The buffer grows by the record size before write is called, so write fills bytes inside the
  // buffer at the record's offset.
  const size_t at = out.size();
  out.resize(at + size);
  write(record, out.data() + at);
}

}  // namespace

// ---- public -------------------------------------------------------------

std::string lf_node_kind_name(int kind) { return name_of(node_kinds, kind); }
// These return an empty string for a number with no name.
std::string lf_rig_kind_name(int kind) { return name_of(rig_kinds, kind); }
std::string lf_image_kind_name(int kind) { return name_of(image_kinds, kind); }
std::string lf_rope_kind_name(int kind) { return name_of(rope_kinds, kind); }

// Built once, on the first call. The list follows the themes table, so a name's index is the
// number stored in lf_level::theme.
const std::vector<std::string>& lf_theme_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const theme_info& t : themes) v.push_back(t.name);
    return v;
  }();
  return names;
}

// The strip centre plus the offset gives back 300.0 for every theme, which is 19660800 in 16.16. A
// theme number out of range returns 0.
int32_t lf_theme_ground_y(int theme) {
  if (theme < 0 || theme >= theme_count) return 0;
  return static_cast<int32_t>(
      std::llround((theme_strip_centre(theme) + themes[theme].outline_offset) * 65536.0));
}

// The difference between the two world positions, subtracted in uint32 so it wraps rather than
// overflowing, then measured with flen.
int32_t lf_node_distance(const lf_level& level, int a, int b) {
  int32_t ax, ay, bx, by;
  world_pos(level, a, ax, ay);
  world_pos(level, b, bx, by);
  return flen(static_cast<int32_t>(static_cast<uint32_t>(bx) - static_cast<uint32_t>(ax)),
              static_cast<int32_t>(static_cast<uint32_t>(by) - static_cast<uint32_t>(ay)));
}

std::string lf_format_fixed(int32_t v) { return format_fixed_raw(v); }

// out is reset before parsing. On failure it may hold the part of the level read so far, and error
// holds "LINE: message".
bool lf_parse(const std::string& text, lf_level& out, std::string& error) {
  out = lf_level{};
  parser p(out, error);
  return p.run(text);
}

// Writes HEAD with the title first, which lf_decode requires, then RIGS, NODS, IMGS and STRS. Each
// record chunk is written only if its table is not empty. Empty slots are written as records with
// kind -1, and names are not written.
byte_block lf_compile(const lf_level& lv) {
  byte_block out;
  append_chunk(out, tag_head, "", lv.title.data(), lv.title.size());
  if (!lv.rigs.empty()) {
    byte_block d;
    for (const lf_rig& g : lv.rigs)
      put_record(d, rig_record{g.kind, g.x, g.y, g.angle, g.mode}, write_rig_record, rigs_record_size);
    append_chunk(out, tag_rigs, "", d);
  }
  if (!lv.nodes.empty()) {
    byte_block d;
    for (const lf_node& n : lv.nodes)
      put_record(d, node_record{n.kind, n.x, n.y, n.rig}, write_node_record, nods_record_size);
    append_chunk(out, tag_nods, "", d);
  }
  if (!lv.images.empty()) {
    byte_block d;
    for (const lf_image& m : lv.images)
      put_record(d, image_record{m.kind, m.x, m.y, m.vx, m.vy, m.move_from, m.move_until, m.layer},
                 write_image_record, imgs_record_size);
    append_chunk(out, tag_imgs, "", d);
  }
  if (!lv.ropes.empty()) {
    byte_block d;
    for (const lf_rope& r : lv.ropes)
      put_record(d, rope_record{r.kind, r.a, r.b, r.rest, r.previous}, write_rope_record, strs_record_size);
    append_chunk(out, tag_strs, "", d);
  }
  return out;
}

namespace {

// Appends the `count` records of one record chunk (which: 0 NODS, 1 RIGS,
// 2 IMGS, 3 STRS; `rec` bytes each) to the level.
void decode_records(int which, const uint8_t* d, size_t count, size_t rec, lf_level& out) {
  // Record i starts at byte i × rec. Names and lines are left blank here, and name_and_check
  // supplies the names. A negative rig index is stored as -1.
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = d + i * rec;
    if (which == 0) {
      const node_record f = read_node_record(r);
      lf_node nd;
      nd.kind = f.kind;
      nd.x = f.x;
      nd.y = f.y;
      nd.rig = f.rig < 0 ? -1 : f.rig;
      out.nodes.push_back(nd);
    } else if (which == 1) {
      const rig_record f = read_rig_record(r);
      lf_rig g;
      g.kind = f.kind;
      g.x = f.x;
      g.y = f.y;
      g.angle = f.angle;
      g.mode = f.mode;
      out.rigs.push_back(g);
    } else if (which == 2) {
      const image_record f = read_image_record(r);
      lf_image m;
      m.kind = f.kind;
      m.x = f.x;
      m.y = f.y;
      m.vx = f.vx;
      m.vy = f.vy;
      m.move_from = f.move_from;
      m.move_until = f.move_until;
      m.layer = f.layer;
      out.images.push_back(m);
    } else {
      const rope_record f = read_rope_record(r);
      lf_rope rp;
      rp.kind = f.kind;
      rp.a = f.a;
      rp.b = f.b;
      rp.rest = f.rest;
      rp.previous = f.previous;
      out.ropes.push_back(rp);
    }
  }
}

// One chunk after HEAD: a record chunk is decoded (each kind at most once),
// any other is skipped. False with `error` set on a fault.
bool decode_chunk(uint32_t tag, const uint8_t* d, uint32_t len, bool seen[4], lf_level& out,
                  std::string& error) {
  // which indexes seen and picks the record decoder. Unknown tags return true and are skipped.
  int which = -1;
  size_t rec = 0;
  if (tag == tag_nods) which = 0, rec = nods_record_size;
  if (tag == tag_rigs) which = 1, rec = rigs_record_size;
  if (tag == tag_imgs) which = 2, rec = imgs_record_size;
  if (tag == tag_strs) which = 3, rec = strs_record_size;
  if (which < 0) return true;
  if (seen[which]) {
    error = "a chunk occurs twice";
    return false;
  }
  seen[which] = true;
  // Rounded down, so any bytes after the last whole record are ignored.
  const size_t count = len / rec;
  if (count > table_size) {
    error = "more than 256 records in a chunk";
    return false;
  }
  decode_records(which, d, count, rec, out);
  return true;
}

// Walks the chunks by hand so that an overrunning chunk is reported: HEAD
// (the title) first, then the record chunks.
bool decode_chunks(const uint8_t* bytes, size_t size, lf_level& out, std::string& error) {
  // Each chunk starts with a 9-byte header: the tag and length as 32-bit little-endian values,
  // then a byte that chunk_data_offset turns into the data start. The next chunk begins after the
  // data and its padding. A chunk whose data would pass the end of the buffer is refused.
  size_t pos = 0;
  bool first = true;
  bool seen[4] = {false, false, false, false};
  while (pos < size) {
    if (pos + 9 > size) {
      error = "truncated chunk header at byte " + std::to_string(pos);
      return false;
    }
    const uint8_t* p = bytes + pos;
    const uint32_t tag = read_u32le(p);
    const uint32_t len = read_u32le(p + 4);
    const uint32_t n = p[8];
    const size_t data = pos + chunk_data_offset(n);
    if (data + len > size) {
      error = "chunk at byte " + std::to_string(pos) + " runs past the end";
      return false;
    }
    const uint8_t* d = bytes + data;
    if (first) {
      if (tag != tag_head) {
        error = "the first chunk is not HEAD";
        return false;
      }
      // HEAD's data is the title, taken byte for byte.
      out.title.assign(reinterpret_cast<const char*>(d), len);
      first = false;
    } else if (!decode_chunk(tag, d, len, seen, out, error)) {
      return false;
    }
    pos = data + len + chunk_data_padding(len);
  }
  // A buffer with no chunks at all is refused, because it has no HEAD.
  if (first) {
    error = "empty resource";
    return false;
  }
  return true;
}

// Checks the kinds and the cross references so the text can name them, and
// gives every object its name.
bool name_and_check(lf_level& out, std::string& error) {
  // Kinds at or above the generic limits are refused, while negative kinds pass as empty slots.
  // Names are built from the table and slot, such as pin0, ball3, rig2, image5 and rope1, so they
  // are unique and valid for the parser.
  for (size_t i = 0; i < out.nodes.size(); ++i) {
    lf_node& n = out.nodes[i];
    if (n.kind >= 64) {
      error = "node " + std::to_string(i) + " has kind " + std::to_string(n.kind);
      return false;
    }
    // An index past the rigs, or one that points at an empty rig, is cleared. This matches how
    // world_pos ignores such a carrier, and it keeps lf_to_text's "on" lookup in range.
    if (n.rig >= static_cast<int>(out.rigs.size()) ||
        (n.rig >= 0 && out.rigs[static_cast<size_t>(n.rig)].kind < 0)) {
      n.rig = -1;  // the loader leaves such a node uncarried
    }
    n.name = (n.kind == 0 ? "pin" : "ball") + std::to_string(i);
  }
  for (size_t i = 0; i < out.rigs.size(); ++i) {
    lf_rig& g = out.rigs[i];
    if (g.kind >= 64) {
      error = "rig " + std::to_string(i) + " has kind " + std::to_string(g.kind);
      return false;
    }
    g.name = "rig" + std::to_string(i);
  }
  for (size_t i = 0; i < out.images.size(); ++i) {
    lf_image& m = out.images[i];
    if (m.kind >= 256) {
      error = "image " + std::to_string(i) + " has kind " + std::to_string(m.kind);
      return false;
    }
    m.name = "image" + std::to_string(i);
  }
  for (size_t i = 0; i < out.ropes.size(); ++i) {
    lf_rope& r = out.ropes[i];
    if (r.kind < 0) continue;
    if (r.kind >= 64) {
      error = "rope " + std::to_string(i) + " has kind " + std::to_string(r.kind);
      return false;
    }
    // Both ends must be live nodes, so lf_to_text's lookups of lv.nodes[r.a] and lv.nodes[r.b]
    // stay in range and refer to named nodes.
    const int n = static_cast<int>(out.nodes.size());
    if (r.a < 0 || r.a >= n || r.b < 0 || r.b >= n || out.nodes[static_cast<size_t>(r.a)].kind < 0 ||
        out.nodes[static_cast<size_t>(r.b)].kind < 0) {
      error = "rope " + std::to_string(i) + " names a missing node";
      return false;
    }
    r.name = "rope" + std::to_string(i);
  }
  return true;
}

// Recognises the pictures a theme line places at the start of the images.
void recognise_theme(lf_level& out) {
  // For each theme, resolve is run on an empty level, which produces exactly the pictures a theme
  // line would place. Those are compared field by field, ignoring names, with the first images of
  // out. The first theme that matches is recorded, so lf_to_text writes "theme NAME" and leaves
  // out those pictures.
  for (int t = 0; t < theme_count; ++t) {
    std::string e;
    lf_level placed;
    parser p(placed, e);
    p.lv.theme = t;
    p.resolve(0);
    const size_t k = placed.images.size();
    if (out.images.size() < k) continue;
    bool same = true;
    for (size_t i = 0; i < k && same; ++i) {
      const lf_image& a = placed.images[i];
      const lf_image& b = out.images[i];
      same = a.kind == b.kind && a.x == b.x && a.y == b.y && a.vx == b.vx && a.vy == b.vy &&
             a.move_from == b.move_from && a.move_until == b.move_until && a.layer == b.layer;
    }
    if (same) {
      out.theme = t;
      out.theme_images = static_cast<int>(k);
      break;
    }
  }
}

}  // namespace

bool lf_decode(const uint8_t* bytes, size_t size, lf_level& out, std::string& error) {
  out = lf_level{};
  // Refuses a size beyond 32 bits before the chunks are walked.
  if (size > 0xffffffffu) {
    error = "resource too large";
    return false;
  }
  if (!decode_chunks(bytes, size, out, error) || !name_and_check(out, error)) return false;
  recognise_theme(out);
  return true;
}

// Writes text that lf_parse reads back to the same tables. It writes the title and theme, then
// rigs, nodes, the images after the theme pictures, ropes and taps, in slot order, so each slot
// keeps its index.
std::string lf_to_text(const lf_level& lv) {
  std::string s;
  auto pos = [](int32_t x, int32_t y) {
    return " at " + format_fixed_raw(x) + " " + format_fixed_raw(y);
  };
  if (!lv.title.empty()) s += "title " + lv.title + "\n";
  if (lv.theme >= 0) s += std::string("theme ") + themes[lv.theme].name + "\n";
  s += "\n";
  for (const lf_rig& g : lv.rigs) {
    if (g.kind < 0) {
      s += "empty rig\n";
      continue;
    }
    std::string k = lf_rig_kind_name(g.kind);
    if (k.empty()) k = "rig kind " + std::to_string(g.kind);
    s += k + " " + g.name + pos(g.x, g.y);
    // Modes 0 to 2 are written as words, and any other number as "mode N". The angle is written
    // only when it is not zero.
    if (g.mode == 0) s += " free";
    else if (g.mode == 1) s += " axle";
    else if (g.mode == 2) s += " fixed";
    else s += " mode " + std::to_string(g.mode);
    if (g.angle != 0) s += " angle " + format_angle(g.angle);
    s += "\n";
  }
  for (const lf_node& n : lv.nodes) {
    if (n.kind < 0) {
      s += "empty node\n";
      continue;
    }
    std::string k = lf_node_kind_name(n.kind);
    if (k.empty()) k = "node kind " + std::to_string(n.kind);
    s += k + " " + n.name + pos(n.x, n.y);
    if (n.rig >= 0) s += " on " + lv.rigs[static_cast<size_t>(n.rig)].name;
    s += "\n";
  }
  for (size_t i = static_cast<size_t>(lv.theme_images); i < lv.images.size(); ++i) {
    const lf_image& m = lv.images[i];
    if (m.kind < 0) {
      s += "empty image\n";
      continue;
    }
    std::string k = lf_image_kind_name(m.kind);
    if (k.empty()) k = "image kind " + std::to_string(m.kind);
    s += k + " " + m.name + pos(m.x, m.y) + " layer " + std::to_string(m.layer);
    // If any motion field is set, the velocity and the window are both written out in full, so the
    // parser never falls back to its default window of 0 to 1.
    if (m.vx || m.vy || m.move_from || m.move_until) {
      s += " moving " + format_fixed_raw(m.vx) + " " + format_fixed_raw(m.vy);
      s += " from " + std::to_string(m.move_from) + " until " + std::to_string(m.move_until);
    }
    s += "\n";
  }
  for (const lf_rope& r : lv.ropes) {
    if (r.kind < 0) {
      s += "empty rope\n";
      continue;
    }
    std::string k = lf_rope_kind_name(r.kind);
    if (k.empty()) k = "rope kind " + std::to_string(r.kind);
    s += k + " " + r.name + " from " + lv.nodes[static_cast<size_t>(r.a)].name + " to " +
         lv.nodes[static_cast<size_t>(r.b)].name;
    const int32_t d = lf_node_distance(lv, r.a, r.b);
    // Only values that differ from the ends' current distance are written, because the parser uses
    // that distance when length or previous is left out. Example: a rope with a rest of 35 between
    // nodes 30 apart gets "length 35".
    if (r.rest != d) s += " length " + format_fixed_raw(r.rest);
    if (r.previous != d) s += " previous " + format_fixed_raw(r.previous);
    s += "\n";
  }
  if (!lv.solution.empty()) {
    s += "\nsolution\n";
    for (const lf_tap& t : lv.solution)
      s += "tap " + std::to_string(t.x) + " " + std::to_string(t.y) + " step " +
           std::to_string(t.step) + " cuts " + lv.ropes[static_cast<size_t>(t.rope)].name + "\n";
  }
  return s;
}
