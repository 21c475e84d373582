// world/level_text_read.cpp - reads level text into records (lf_parse).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>

#include "world/level_text_parts.h"

namespace {

// Splits on any whitespace, tabs included. Runs of blanks give no empty words.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> w;
  std::istringstream in(line);
  std::string t;
  while (in >> t) w.push_back(t);
  return w;
}

// The first character must be a letter or '_'. The rest may also be digits or '-'.
bool is_name(const std::string& s) {
  if (s.empty()) return false;
  const unsigned char c0 = static_cast<unsigned char>(s[0]);
  if (!std::isalpha(c0) && c0 != '_') return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_' && c != '-') return false;
  return true;
}

// Longest kind phrase at the start of the words. Generic forms
// "node kind N", "rig kind N", "image kind N", "rope kind N" are accepted too.
bool match_kind(const std::vector<std::string>& w, lf_table& t, int& kind, size_t& used) {
  // Scans every table and replaces the match only with a strictly longer phrase. On a tie the
  // earlier table and entry win. A phrase longer than the line is skipped.
  size_t best = 0;
  for (lf_table which : {lf_table::node, lf_table::rig, lf_table::image, lf_table::rope}) {
    for (const lf_kind_name& k : lf_kind_names(which)) {
      const std::vector<std::string> p = split_words(k.name);
      if (p.size() <= best || p.size() > w.size()) continue;
      if (std::equal(p.begin(), p.end(), w.begin())) {
        best = p.size();
        t = which;
        kind = k.kind;
      }
    }
  }
  // The generic form, for example "rope kind 2 r1 from a to b", overrides any named match and
  // always uses three words. A kind outside 0 to lf_kind_limit leaves only the named match, if
  // there is one.
  if (w.size() >= 3 && w[1] == "kind") {
    const struct { const char* word; lf_table t; } generic[] = {
        {"node", lf_table::node}, {"rig", lf_table::rig},
        {"image", lf_table::image}, {"rope", lf_table::rope}};
    for (const auto& g : generic) {
      int k = 0;
      if (w[0] == g.word && lf_parse_int(w[2], k) && k >= 0 && k < lf_kind_limit(g.t)) {
        t = g.t;
        kind = k;
        best = 3;
      }
    }
  }
  // used is the index of the object's name in w, and object() starts reading there.
  used = best;
  return best > 0;
}

// A name seen before its object may be defined. It is resolved only after every line has been
// read. The line is kept so the error points at where the name was written.
struct pending_ref {
  int line;
  std::string name;
};

// What an object line gives besides its kind and name.
struct object_text {
  int32_t x = 0, y = 0;
  bool have_at = false;
  std::string carrier;  // node: the rig it is on
  lf_rig rig;           // rig: mode and angle
  lf_image img;         // image: layer and motion
  bool moving = false, have_window = false;
};

// The flags tell resolve_rope which of the three values the line gave. Values left unset fall back
// to the measured distance.
struct rope_len {
  bool has_length = false, has_slack = false, has_previous = false;
  double length = 0, slack = 0, previous = 0;
};

// Works in two passes. run() appends records in slot order and, beside them, the names still to be
// resolved. resolve() then turns those names into slots once every name is known.
struct parser {
  parser(lf_level& level, std::string& err) : lv(level), error(err) {}
  lf_level& lv;
  std::string& error;
  int line = 0;

  struct named {
    lf_table t;
    int slot;
  };
  // A single namespace across all four tables, so a ball and a rope cannot share a name.
  std::map<std::string, named> names;
  // These vectors run parallel to their tables. node_carrier has one entry per node, rope_ends and
  // rope_lengths one per rope, tap_rope one per tap, empty slots included. So index i always
  // matches record i.
  std::vector<pending_ref> node_carrier;  // per node: rig name to resolve
  std::vector<std::pair<pending_ref, pending_ref>> rope_ends;  // per rope
  std::vector<rope_len> rope_lengths;
  std::vector<pending_ref> tap_rope;
  std::vector<std::vector<pending_ref>> order_ropes;

  // Writes "LINE: message" and always returns false, so a caller can write return fail(...).
  bool fail(int at, const std::string& msg) {
    error = std::to_string(at) + ": " + msg;
    return false;
  }
  bool fail(const std::string& msg) { return fail(line, msg); }

  // The slot is the record's index in its table at the time it is defined.
  bool define(const std::string& name, lf_table t, int slot) {
    if (!is_name(name))
      return fail("'" + name + "' is not a name (letters, digits, '_' and '-', "
                  "starting with a letter)");
    auto it = names.find(name);
    if (it != names.end()) return fail("duplicate name '" + name + "'");
    names[name] = named{t, slot};
    return true;
  }

  bool need_number(const std::vector<std::string>& w, size_t i, const char* what, double& v) {
    if (i >= w.size()) return fail(std::string("missing ") + what);
    if (!lf_parse_number(w[i], v)) return fail("'" + w[i] + "' is not a number (" + what + ")");
    return true;
  }
  bool need_fixed(const std::vector<std::string>& w, size_t i, const char* what, int32_t& v) {
    double d = 0;
    if (!need_number(w, i, what, d)) return false;
    if (!lf_to_fixed(d, v)) return fail(std::string(what) + " out of range");
    return true;
  }
  bool need_int(const std::vector<std::string>& w, size_t i, const char* what, int& v) {
    if (i >= w.size()) return fail(std::string("missing ") + what);
    if (!lf_parse_int(w[i], v)) return fail("'" + w[i] + "' is not a whole number (" + what + ")");
    return true;
  }

  bool table_full(size_t count, lf_table t) {
    // Fails when the table already holds 256 records, so 256 is the most a table reaches.
    if (count >= lf_table_size)
      return fail(std::string("more than 256 objects of the ") + lf_table_word(t) + " table");
    return true;
  }

  // A rig's angle: degrees, or radians when followed by "rad".
  bool angle(const std::vector<std::string>& w, size_t& i, int32_t& out) {
    // i points at "angle". "angle 90" stores 102944 and moves i by 2, and "angle 1.5 rad" stores
    // 98304 and moves i by 3. Degrees are capped at 100000 so the radians stay inside the fixed
    // range.
    double a = 0;
    if (!need_number(w, i + 1, "angle", a)) return false;
    if (i + 2 < w.size() && w[i + 2] == "rad") {
      if (!lf_to_fixed(a, out)) return fail("angle out of range");
      i += 3;
      return true;
    }
    if (std::fabs(a) > 100000.0) return fail("angle out of range");
    out = lf_degrees_to_raw(a);
    i += 2;
    return true;
  }

  // An image's "moving VX VY" or "from A until B".
  bool motion(const std::vector<std::string>& w, size_t& i, object_text& o) {
    // "moving 0.5 0" sets vx to 32768 raw. "from 10 until 40" sets the step window. Either may
    // appear without the other.
    if (w[i] == "moving") {
      if (!need_fixed(w, i + 1, "x velocity", o.img.vx) ||
          !need_fixed(w, i + 2, "y velocity", o.img.vy))
        return false;
      o.moving = true;
      i += 3;
      return true;
    }
    int a = 0, b = 0;
    if (!need_int(w, i + 1, "first step", a)) return false;
    if (i + 2 >= w.size() || w[i + 2] != "until") return fail("'from' needs 'until'");
    if (!need_int(w, i + 3, "last step", b)) return false;
    o.img.move_from = a;
    o.img.move_until = b;
    o.have_window = true;
    i += 4;
    return true;
  }

  // One option word of an object line at w[i] and its values; i moves past.
  bool option(const std::vector<std::string>& w, size_t& i, lf_table t, object_text& o) {
    // Each branch moves i past the option word and its values. A word that belongs to another
    // table falls through to the unknown-word error. Repeating an option keeps the last value.
    const std::string& opt = w[i];
    if (opt == "at") {
      if (!need_fixed(w, i + 1, "x", o.x) || !need_fixed(w, i + 2, "y", o.y)) return false;
      o.have_at = true;
      i += 3;
    } else if (t == lf_table::node && opt == "on") {
      if (i + 1 >= w.size()) return fail("'on' needs the name of a pot or sling");
      o.carrier = w[i + 1];
      i += 2;
    } else if (t == lf_table::rig && (opt == "fixed" || opt == "axle" || opt == "free")) {
      o.rig.mode = opt == "fixed" ? 2 : opt == "axle" ? 1 : 0;
      i += 1;
    } else if (t == lf_table::rig && opt == "mode") {
      if (!need_int(w, i + 1, "mode", o.rig.mode)) return false;
      i += 2;
    } else if (t == lf_table::rig && opt == "angle") {
      return angle(w, i, o.rig.angle);
    } else if (t == lf_table::image && opt == "layer") {
      int l = 0;
      if (!need_int(w, i + 1, "layer", l)) return false;
      o.img.layer = l;
      i += 2;
    } else if (t == lf_table::image && (opt == "moving" || opt == "from")) {
      return motion(w, i, o);
    } else {
      return fail("unknown word '" + opt + "' for a " + lf_table_word(t));
    }
    return true;
  }

  // Appends the object to its table under its name.
  bool add_object(lf_table t, int kind, const std::string& name, const object_text& o) {
    // Ropes never get here, because object() sends them to rope(). So the last branch is the image
    // table.
    const size_t count = t == lf_table::node  ? lv.nodes.size()
                         : t == lf_table::rig ? lv.rigs.size()
                                              : lv.images.size();
    if (!table_full(count, t)) return false;
    // The name maps to the index this record is about to take.
    if (!define(name, t, static_cast<int>(count))) return false;
    if (t == lf_table::node) {
      lf_node node;
      node.name = name;
      node.kind = kind;
      node.x = o.x;
      node.y = o.y;
      node.line = line;
      lv.nodes.push_back(node);
      node_carrier.push_back({line, o.carrier});
    } else if (t == lf_table::rig) {
      lf_rig rig = o.rig;
      rig.name = name;
      rig.kind = kind;
      rig.x = o.x;
      rig.y = o.y;
      rig.line = line;
      lv.rigs.push_back(rig);
    } else {
      lf_image img = o.img;
      // An image given a velocity but no window moves from step 0 until step 1.
      if (o.moving && !o.have_window) {
        img.move_from = 0;
        img.move_until = 1;
      }
      img.name = name;
      img.kind = kind;
      img.x = o.x;
      img.y = o.y;
      img.line = line;
      lv.images.push_back(img);
    }
    return true;
  }

  bool object(const std::vector<std::string>& w, lf_table t, int kind, size_t i) {
    // i starts at the first word after the kind phrase, and that word is the name. Every object
    // except a rope needs "at X Y".
    if (i >= w.size()) return fail("missing the object's name after its kind");
    const std::string name = w[i++];
    if (t == lf_table::rope) return rope(w, kind, name, i);
    object_text o;
    while (i < w.size())
      if (!option(w, i, t, o)) return false;
    if (!o.have_at) return fail("'" + name + "' needs a position: at X Y");
    return add_object(t, kind, name, o);
  }

  bool rope(const std::vector<std::string>& w, int kind, const std::string& name, size_t i) {
    // The ends must follow the name directly, as in "rope r1 from a to b slack 2". Each later
    // option takes exactly one value, so i moves by 2 each time.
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
      i += 2;
    }
    // Checked after all options are read. An error inside an option is therefore reported before
    // this one and before the table or name checks.
    if (len.has_length && len.has_slack) return fail("a rope takes 'length' or 'slack', not both");
    if (!table_full(lv.ropes.size(), lf_table::rope)) return false;
    if (!define(name, lf_table::rope, static_cast<int>(lv.ropes.size()))) return false;
    lf_rope r;
    r.name = name;
    r.kind = kind;
    r.line = line;
    lv.ropes.push_back(r);
    // The ends are kept as names, since the balls they name may be defined on later lines.
    rope_ends.push_back({{line, a}, {line, b}});
    rope_lengths.push_back(len);
    return true;
  }

  // Holds a slot with kind -1 and no name, so later records keep their slot numbers. The parallel
  // vectors get a blank entry too, so their indices stay aligned.
  bool empty_slot(const std::vector<std::string>& w) {
    if (w.size() != 2) return fail("'empty' takes one word: node, rig, image or rope");
    if (w[1] == "node") {
      if (!table_full(lv.nodes.size(), lf_table::node)) return false;
      lf_node n;
      n.kind = -1;
      n.line = line;
      lv.nodes.push_back(n);
      node_carrier.push_back({line, ""});
    } else if (w[1] == "rig") {
      if (!table_full(lv.rigs.size(), lf_table::rig)) return false;
      lf_rig g;
      g.kind = -1;
      g.line = line;
      lv.rigs.push_back(g);
    } else if (w[1] == "image") {
      if (!table_full(lv.images.size(), lf_table::image)) return false;
      lf_image m;
      m.kind = -1;
      m.line = line;
      lv.images.push_back(m);
    } else if (w[1] == "rope") {
      if (!table_full(lv.ropes.size(), lf_table::rope)) return false;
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

  bool tap(const std::vector<std::string>& w) {
    // tap X Y step S cuts ROPE
    lf_tap t;
    // The line must have exactly seven words. The tap must lie on the 240 by 320 screen. Steps may
    // repeat but must not decrease, so two taps on step 12 are accepted.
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

  bool theme(const std::vector<std::string>& w, int& theme_line) {
    if (w.size() != 2) return fail("a theme line reads: theme NAME");
    // Lines count from 1, so a theme_line of 0 means no theme line has been read yet.
    if (theme_line)
      return fail("a second theme line (the first is on line " + std::to_string(theme_line) + ")");
    int th = -1;
    const std::span<const lf_theme> themes = lf_themes();
    for (size_t t = 0; t < themes.size(); ++t)
      if (w[1] == themes[t].name) th = static_cast<int>(t);
    if (th < 0) return fail("unknown theme '" + w[1] + "'");
    lv.theme = th;
    theme_line = line;
    return true;
  }

  // One line that is neither blank nor the title's.
  bool statement(const std::vector<std::string>& w, bool& in_solution, int& theme_line) {
    // theme and solution are checked before the in_solution test, so a theme line is accepted even
    // after the 'solution' line.
    if (w[0] == "theme") return theme(w, theme_line);
    if (w[0] == "solution") {
      if (w.size() != 1) return fail("'solution' stands alone on its line");
      in_solution = true;
      return true;
    }
    if (w[0] == "tap") {
      if (!in_solution) return fail("a tap before the 'solution' line");
      return tap(w);
    }
    if (in_solution) return fail("only taps may follow the 'solution' line");
    if (w[0] == "order") {
      // At least two rope names are needed. They are resolved only after every line has been read.
      if (w.size() < 3) return fail("an order line names two ropes or more: order ROPE ROPE ...");
      std::vector<pending_ref> refs;
      for (size_t i = 1; i < w.size(); ++i) refs.push_back({line, w[i]});
      order_ropes.push_back(refs);
      return true;
    }
    if (w[0] == "empty") return empty_slot(w);
    lf_table t = lf_table::node;
    int kind = 0;
    size_t used = 0;
    // An unknown kind reports only the line's first word, even when the phrase was meant to span
    // several words.
    if (!match_kind(w, t, kind, used)) return fail("unknown kind '" + w[0] + "'");
    return object(w, t, kind, used);
  }

  bool run(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    bool in_solution = false;
    int theme_line = 0;
    // Counts lines from 1 and strips a trailing '\r'. Anything from '#' onward is ignored. A title
    // line keeps the rest of its text as it stands, inner blanks included, and a later title line
    // replaces an earlier one.
    while (std::getline(in, raw)) {
      ++line;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const size_t hash = raw.find('#');
      const std::string body = hash == std::string::npos ? raw : raw.substr(0, hash);
      const std::vector<std::string> w = split_words(body);
      if (w.empty()) continue;
      if (w[0] == "title") {
        const size_t at = body.find("title") + 5;
        size_t s = body.find_first_not_of(" \t", at);
        size_t e = body.find_last_not_of(" \t");
        lv.title = s == std::string::npos ? "" : body.substr(s, e - s + 1);
        continue;
      }
      if (!statement(w, in_solution, theme_line)) return false;
    }
    return resolve(theme_line);
  }

  // The theme's pictures take the first image slots, so the background is
  // drawn before everything else.
  bool place_theme(int theme_line) {
    // The theme pictures are inserted before every image the text defined, shifting those by
    // placed.size() slots. They get no entry in names, so the check only stops a user name from
    // clashing with theme-background, theme-layer1 or theme-ground.
    if (lv.theme < 0) return true;
    const std::vector<lf_image> placed = lf_theme_images(lv.theme, theme_line);
    if (lv.images.size() + placed.size() > lf_table_size)
      return fail(theme_line, "more than 256 objects of the picture table");
    for (const lf_image& m : placed)
      if (names.count(m.name))
        return fail(theme_line, "the name '" + m.name + "' is taken by the theme");
    lv.images.insert(lv.images.begin(), placed.begin(), placed.end());
    lv.theme_images = static_cast<int>(placed.size());
    return true;
  }

  bool resolve_carriers() {
    // Rig slots do not shift when the theme is placed, so the slot recorded by define() is still
    // valid here.
    for (size_t i = 0; i < lv.nodes.size(); ++i) {
      const pending_ref& c = node_carrier[i];
      if (c.name.empty()) continue;
      auto it = names.find(c.name);
      if (it == names.end()) return fail(c.line, "unknown name '" + c.name + "'");
      if (it->second.t != lf_table::rig)
        return fail(c.line, "'" + c.name + "' is not a pot or sling; only they carry pins");
      lv.nodes[i].rig = it->second.slot;
    }
    return true;
  }

  // The ends of rope i by name, and its lengths (measured unless given).
  bool resolve_rope(size_t i) {
    // Both ends must name balls or pins, and they must be different. rest and previous start as
    // the measured distance. A length replaces rest, and a slack is added to it: a distance of 40
    // pixels with slack 5 gives a rest of 45 << 16. Setting line first makes the one-argument
    // fail() report the rope's line.
    const pending_ref* ends[2] = {&rope_ends[i].first, &rope_ends[i].second};
    int slots[2] = {0, 0};
    for (int e = 0; e < 2; ++e) {
      auto it = names.find(ends[e]->name);
      if (it == names.end())
        return fail(ends[e]->line, "rope end '" + ends[e]->name + "' does not exist");
      if (it->second.t != lf_table::node)
        return fail(ends[e]->line, "rope end '" + ends[e]->name + "' is a " +
                                       lf_table_word(it->second.t) + ", not a ball or pin");
      slots[e] = it->second.slot;
    }
    if (slots[0] == slots[1]) return fail(lv.ropes[i].line, "a rope needs two different ends");
    lf_rope& r = lv.ropes[i];
    r.a = slots[0];
    r.b = slots[1];
    const int32_t d = lf_node_distance(lv, r.a, r.b);
    const rope_len& len = rope_lengths[i];
    line = r.line;
    r.rest = d;
    r.previous = d;
    if (len.has_length && !lf_to_fixed(len.length, r.rest)) return fail("length out of range");
    if (len.has_slack) {
      int32_t s = 0;
      if (!lf_to_fixed(len.slack, s)) return fail("slack out of range");
      r.rest = d + s;
    }
    if (len.has_previous && !lf_to_fixed(len.previous, r.previous))
      return fail("previous length out of range");
    // For example, slack -50 on a distance of 40 gives -10 and fails. An explicit negative length
    // fails here too.
    if (r.rest < 0) return fail("negative rope length");
    return true;
  }

  // The rope slot a tap or an order names.
  bool rope_slot(const pending_ref& p, int& slot) {
    auto it = names.find(p.name);
    if (it == names.end()) return fail(p.line, "unknown rope '" + p.name + "'");
    if (it->second.t != lf_table::rope) return fail(p.line, "'" + p.name + "' is not a rope");
    slot = it->second.slot;
    return true;
  }

  bool resolve_orders() {
    // A rope may appear once per order, but it may appear in several orders.
    for (const std::vector<pending_ref>& refs : order_ropes) {
      std::vector<int> order;
      for (const pending_ref& p : refs) {
        int slot = 0;
        if (!rope_slot(p, slot)) return false;
        if (std::find(order.begin(), order.end(), slot) != order.end())
          return fail(p.line, "rope '" + p.name + "' twice in one order");
        order.push_back(slot);
      }
      lv.orders.push_back(order);
    }
    return true;
  }

  bool resolve(int theme_line) {
    // Carriers are resolved before ropes because lf_node_distance carries each end through its
    // rig's frame, so node.rig must already be set. Empty rope slots (kind -1) are skipped and
    // keep ends 0 and lengths 0.
    if (!place_theme(theme_line) || !resolve_carriers()) return false;
    for (size_t i = 0; i < lv.ropes.size(); ++i)
      if (lv.ropes[i].kind >= 0 && !resolve_rope(i)) return false;
    for (size_t i = 0; i < lv.solution.size(); ++i)
      if (!rope_slot(tap_rope[i], lv.solution[i].rope)) return false;
    return resolve_orders();
  }
};

}  // namespace

bool lf_parse(const std::string& text, lf_level& out, std::string& error) {
  // out is reset first, so nothing from a previous call remains. After a failure it holds whatever
  // had been read before the error.
  out = lf_level{};
  parser p(out, error);
  return p.run(text);
}
