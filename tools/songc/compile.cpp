// tools/songc/compile.cpp - song notation to a single-track MIDI file.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <sstream>

#include "audio/midi_write.h"
#include "tools/songc/song.h"

namespace songc {

namespace {

// A voice may spread over several instruments of one timbre recorded at
// different pitches, one channel each: every note goes to the instrument
// recorded nearest below it (or the lowest), so that no sample is played far
// from its recorded pitch.
struct voice_decl {
  std::string name;
  // Instrument names from inst=, in order; programs and root_keys are filled from the instrument
  // map in the same order, and check_voice requires one channel for each.
  std::vector<std::string> insts;
  std::vector<int> programs;
  // check_voice requires these to rise strictly, which place_part relies on when it picks the last
  // root at or below a note.
  std::vector<int> root_keys;
  std::vector<int> channels;
  int volume = 100;    // controller 7
  int velocity = 80;   // default note velocity
  // A note's off lands length * gate ticks after its on, and at least one tick after it.
  double gate = 0.9;   // sounding part of each note's length
  bool drum = false;
  int drum_key = 60;
  // Applied in place_part together with the section's transposition, and never to drum voices.
  int shift = 0;       // semitones added to every written note
};

struct note {
  // place_part adds the section's starting tick to this.
  int start;  // ticks from the section start
  int length;
  int key;    // written pitch (MIDI number), or the drum key
  int velocity;
};

struct voice_part {
  std::vector<note> notes;
  // Ticks written so far in this voice; each note or rest advances it, and the next note starts
  // here.
  int length = 0;
  // Source line of this voice's first line in the section; 0 means not yet seen, which makes
  // read_part_line reset the sticky values.
  int line = 0;
};

struct section {
  std::string name;
  int line = 0;
  std::map<std::string, voice_part> parts;
  std::vector<std::pair<std::string, int>> volumes;  // controller 7 at the section start
  // Set by measure_sections to the longest part's length.
  int length = 0;
};

struct event {
  int tick;
  // write_midi sorts by tick, then by this, so at one tick an earlier note's off comes before a
  // new on of the same key and does not cut it short.
  int order;  // note offs first, then controls, then note ons
  std::vector<uint8_t> bytes;
};

struct compiler {
  std::string file;
  std::string error;
  int line = 0;

  // Only the first message is kept, so later checks that fail because of it don't replace it;
  // returning false lets callers write return c.fail(...).
  bool fail(const std::string& msg) {
    if (error.empty()) error = file + ":" + std::to_string(line) + ": " + msg;
    return false;
  }
};

// Reads a letter, an optional sharp or flat and one octave digit and advances i past them; e.g.
// "c4" gives 0 + 12 * 5 = 60 and "a4" gives 9 + 60 = 69; -1 when unreadable.
int pitch_of(const std::string& s, size_t& i) {
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  if (i >= s.size() || s[i] < 'a' || s[i] > 'g') return -1;
  int k = base[s[i] - 'a'];
  ++i;
  if (i < s.size() && s[i] == '#') {
    ++k;
    ++i;
  } else if (i < s.size() && s[i] == 'b' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
    --k;
    ++i;
  }
  // One digit only, so octaves run 0 to 9.
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
  const int octave = s[i] - '0';
  ++i;
  return k + 12 * (octave + 1);
}

// "/4", "/8.", "/2+8", "/8t": a duration in ticks, or -1.
int duration_of(const std::string& s, size_t& i) {
  // With D = song_division ticks a quarter (the value written as the file's division), a whole
  // note is 4D: "/4" gives D, "/8." gives D/2 + D/4, and "/2+8" gives 2D + D/2.
  if (i >= s.size() || s[i] != '/') return -1;
  ++i;
  int total = 0;
  for (;;) {
    size_t j = i;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j == i) return -1;
    const int n = std::atoi(s.substr(i, j - i).c_str());
    // Only divisors of a whole note's ticks up to 64 are accepted, so every base length is a whole
    // number of ticks.
    if (n <= 0 || n > 64 || (song_division * 4) % n != 0) return -1;
    int t = song_division * 4 / n;
    i = j;
    if (i < s.size() && s[i] == '.') {
      t += t / 2;
      ++i;
    } else if (i < s.size() && s[i] == 't') {
      // A triplet takes two thirds of the length, rounded down by integer division.
      t = t * 2 / 3;
      ++i;
    }
    total += t;
    if (i < s.size() && s[i] == '+') {
      ++i;
      continue;
    }
    return total;
  }
}

// Splits a voice's line into tokens; "(" may open a group at the start of a
// note and ")xN" close it at its end: "(g3/8 d4)x2" reads as "( g3/8 d4 )x2".
std::vector<std::string> part_tokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    // Each leading "(" becomes a token of its own; a lone "(" fails the size test and is pushed
    // whole below.
    while (w.size() > 1 && w[0] == '(') {
      tokens.push_back("(");
      w.erase(0, 1);
    }
    // Only the first ')' splits the word, and everything from it (e.g. ")x2") forms one token; a
    // word that starts with ')' stays whole.
    const auto close = w.find(')');
    if (close != std::string::npos && close > 0) {
      tokens.push_back(w.substr(0, close));
      tokens.push_back(w.substr(close));
    } else {
      tokens.push_back(w);
    }
  }
  return tokens;
}

// An open "(" group: where its notes and its time begin.
struct group {
  size_t first_note;
  int start;
};

// Closes the innermost group with the token ")" or ")xN", repeating its
// notes N times in all.
bool close_group(compiler& c, const std::string& tok, std::vector<group>& groups, voice_part& part) {
  if (groups.empty()) return c.fail("')' without '('");
  int times = 1;
  if (tok.size() > 1) {
    if (tok[1] != 'x') return c.fail("expected ')xN', got " + tok);
    times = std::atoi(tok.c_str() + 2);
    if (times < 1 || times > 64) return c.fail("bad repeat count " + tok);
  }
  const group g = groups.back();
  groups.pop_back();
  // Ticks the group covers, rests and inner repeats already expanded included.
  const int span = part.length - g.start;
  // The body is copied first because pushing onto part.notes could invalidate iterators into it.
  const std::vector<note> body(part.notes.begin() + static_cast<long>(g.first_note), part.notes.end());
  // The written notes are the first pass; e.g. ")x3" over a span of 96 adds copies at +96 and
  // +192, and the length grows by 192.
  for (int r = 1; r < times; ++r) {
    for (note n : body) {
      n.start += span * r;
      part.notes.push_back(n);
    }
  }
  part.length += span * (times - 1);
  return true;
}

// Reads one note, chord (c4:e4:g4), rest (r) or drum hit (x, X accent, o
// ghost), with its optional duration and accents, and appends it to `part`.
bool add_note(compiler& c, const voice_decl& v, const std::string& tok, voice_part& part, int& dur, int vel) {
  size_t i = 0;
  std::vector<int> keys;
  int hit_vel = vel;
  bool rest = false;
  if (tok[0] == 'r') {
    rest = true;
    i = 1;
  } else if (tok[0] == 'x' || tok[0] == 'X' || tok[0] == 'o') {
    if (!v.drum) return c.fail("drum hit in the pitched voice " + v.name);
    keys.push_back(v.drum_key);
    // X adds 20 up to 127, o takes 30 away down to 1.
    hit_vel = tok[0] == 'X' ? std::min(127, vel + 20) : tok[0] == 'o' ? std::max(1, vel - 30) : vel;
    i = 1;
  } else {
    for (;;) {
      const int p = pitch_of(tok, i);
      if (p < 0) return c.fail("cannot read the note '" + tok + "'");
      keys.push_back(p);
      if (i < tok.size() && tok[i] == ':') {
        ++i;
        continue;
      }
      break;
    }
  }
  // dur is the caller's sticky duration: a note with no "/N" reuses the last one set.
  if (i < tok.size() && tok[i] == '/') {
    dur = duration_of(tok, i);
    if (dur <= 0) return c.fail("bad duration in '" + tok + "'");
  }
  // Marks stack: each '!' adds 16 up to 127 and each '?' takes 24 away down to 1, so "c4!!" is 32
  // louder.
  while (i < tok.size() && (tok[i] == '!' || tok[i] == '?')) {
    hit_vel = tok[i] == '!' ? std::min(127, hit_vel + 16) : std::max(1, hit_vel - 24);
    ++i;
  }
  if (i != tok.size()) return c.fail("unexpected '" + tok.substr(i) + "' in '" + tok + "'");
  if (!rest) {
    // Every key of a chord shares one start and length, and the part advances once.
    for (int k : keys) part.notes.push_back({part.length, dur, k, hit_vel});
  }
  part.length += dur;
  return true;
}

// Parses one voice's tokens, appending to `part`. `dur` and `vel` carry the
// sticky duration and velocity between lines of the same section.
bool parse_part(compiler& c, const voice_decl& v, const std::string& text, int bar_ticks, voice_part& part,
                int& dur, int& vel) {
  std::vector<group> groups;
  for (const std::string& tok : part_tokens(text)) {
    if (tok == "|") {
      // Bars are counted from the section's start.
      if (bar_ticks > 0 && part.length % bar_ticks != 0) {
        // part.length counts from the section start, so the remainder is how far into a bar the
        // '|' falls; a bar line that does not sit on a bar boundary fails.
        return c.fail("voice " + v.name + ": bar line " + std::to_string(part.length % bar_ticks) +
                      " ticks into a bar of " + std::to_string(bar_ticks));
      }
    } else if (tok == "(") {
      // The group records the note count and length so close_group knows which notes and how many
      // ticks to repeat.
      groups.push_back({part.notes.size(), part.length});
    } else if (tok[0] == ')') {
      if (!close_group(c, tok, groups, part)) return false;
    } else if (tok[0] == 'v' && tok.size() > 1 && std::isdigit(static_cast<unsigned char>(tok[1]))) {
      // Sets the sticky velocity for the notes that follow; "v" with no digit goes on to add_note
      // and fails there.
      vel = std::atoi(tok.c_str() + 1);
      if (vel < 1 || vel > 127) return c.fail("velocity out of range: " + tok);
    } else if (!add_note(c, v, tok, part, dur, vel)) {
      return false;
    }
  }
  if (!groups.empty()) return c.fail("'(' without ')'");
  return true;
}

std::vector<std::string> split_list(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    // Empty items are dropped, so "a,,b" gives two entries.
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  // Writes the low `bytes` bytes of v, most significant first; e.g. v = 6 with 4 bytes gives 00 00
  // 00 06.
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A song as written: its settings, voices and sections, and the order in
// which the sections play.
struct song_source {
  double bpm = 100;
  double gain = 1.0;  // scales every controller-7 volume
  // A bar of four quarters until a meter line changes it.
  int bar_ticks = song_division * 4;
  std::vector<voice_decl> voices;
  std::map<std::string, section> sections;
  std::vector<std::pair<std::string, int>> order;  // section, transposition

  // Returns a pointer into voices, to the first voice of that name, or nullptr.
  const voice_decl* find_voice(const std::string& name) const {
    for (const auto& v : voices) {
      if (v.name == name) return &v;
    }
    return nullptr;
  }
};

// What reading the lines carries from one line to the next.
struct song_reader {
  compiler c;
  song_source song;
  // Points into sections; map elements keep their address when more sections are inserted.
  section* open = nullptr;                            // the section being written
  // Cleared at each section start, so durations and velocities never carry from one section to the
  // next.
  std::map<std::string, std::pair<int, int>> sticky;  // voice -> duration, velocity within it
};

// Cuts a comment off a line: '#' starts one at the start of a word ("g#4"
// is a note).
void strip_comment(std::string& raw) {
  for (size_t h = raw.find('#'); h != std::string::npos; h = raw.find('#', h + 1)) {
    // '#' at the line start or after a space or tab starts a comment; after a letter it is a
    // sharp.
    if (h == 0 || raw[h - 1] == ' ' || raw[h - 1] == '\t') {
      raw.resize(h);
      return;
    }
  }
}

// Checks a declared voice against its instruments and the voices before it.
void check_voice(compiler& c, const voice_decl& v, const std::vector<voice_decl>& voices) {
  // Every check runs; fail keeps only the first message.
  if (v.insts.empty()) c.fail("voice " + v.name + " needs inst=");
  if (v.channels.size() != v.insts.size()) c.fail("voice " + v.name + ": one channel for each instrument");
  if (v.drum && v.insts.size() > 1) c.fail("drum voice " + v.name + " with several instruments");
  for (size_t i = 1; i < v.root_keys.size(); ++i) {
    if (v.root_keys[i] <= v.root_keys[i - 1]) c.fail("voice " + v.name + ": instruments from low to high");
  }
  for (int ch : v.channels) {
    if (ch < 0 || ch > 15) c.fail("channel out of range");
    // voices holds only earlier declarations, because read_voice appends v after this check.
    for (const auto& o : voices) {
      if (std::count(o.channels.begin(), o.channels.end(), ch)) {
        c.fail("voices " + o.name + " and " + v.name + " share a channel");
      }
    }
  }
  for (size_t i = 0; i < v.channels.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (v.channels[i] == v.channels[j]) c.fail("voice " + v.name + " names a channel twice");
    }
  }
  for (const auto& o : voices) {
    if (o.name == v.name) c.fail("voice " + v.name + " declared twice");
  }
  if (v.volume < 0 || v.volume > 127 || v.velocity < 1 || v.velocity > 127) c.fail("volume out of range");
  if (v.gate <= 0 || v.gate > 1) c.fail("gate must lie in (0, 1]");
}

// "voice NAME inst=A,B ch=1,2 vol= vel= gate= shift= drum".
void read_voice(compiler& c, std::istringstream& words, const std::map<std::string, song_instrument>& instruments,
                std::vector<voice_decl>& voices) {
  voice_decl v;
  words >> v.name;
  std::string w;
  // Words are key=value, except "drum", which takes no value.
  while (words >> w) {
    const auto eq = w.find('=');
    const std::string key = w.substr(0, eq);
    const std::string val = eq == std::string::npos ? "" : w.substr(eq + 1);
    if (key == "inst") {
      v.insts = split_list(val);
    } else if (key == "ch") {
      // atoi turns an unreadable channel into 0.
      for (const std::string& ch : split_list(val)) v.channels.push_back(std::atoi(ch.c_str()));
    } else if (key == "vol") {
      v.volume = std::atoi(val.c_str());
    } else if (key == "vel") {
      v.velocity = std::atoi(val.c_str());
    } else if (key == "gate") {
      v.gate = std::atof(val.c_str());
    } else if (key == "shift") {
      v.shift = std::atoi(val.c_str());
    } else if (key == "drum") {
      v.drum = true;
    } else {
      c.fail("unknown voice option " + key);
    }
  }
  for (const std::string& inst : v.insts) {
    auto it = instruments.find(inst);
    // An unknown instrument adds no program or root key, so those lists end up shorter than insts.
    if (it == instruments.end()) {
      c.fail("voice " + v.name + ": unknown instrument '" + inst + "'");
    } else {
      v.programs.push_back(it->second.program);
      v.root_keys.push_back(it->second.root_key);
    }
  }
  check_voice(c, v, voices);
  voices.push_back(v);
}

// "song A B+2 C-5": the sections in playing order, each with a transposition.
void read_order(std::istringstream& words, std::vector<std::pair<std::string, int>>& order) {
  std::string s;
  while (words >> s) {
    int shift = 0;
    const auto sign = s.find_first_of("+-");
    std::string name = s;
    if (sign != std::string::npos) {
      // atoi reads from the sign, so "B+2" is B two semitones up and "C-5" is C five down; a name
      // containing '+' or '-' is split at it.
      shift = std::atoi(s.c_str() + sign);
      name = s.substr(0, sign);
    }
    order.push_back({name, shift});
  }
}

// A voice's line inside a section: "NAME: notes...".
void read_part_line(song_reader& r, const std::string& cmd, std::istringstream& words) {
  const std::string name = cmd.substr(0, cmd.size() - 1);
  const voice_decl* v = r.song.find_voice(name);
  if (!v) {
    r.c.fail("unknown voice " + name);
    return;
  }
  voice_part& part = r.open->parts[name];
  // The voice's first line in this section records its line and resets its sticky values to a
  // quarter (song_division ticks) and the voice's velocity; later lines continue from where the
  // previous one ended.
  if (part.line == 0) {
    part.line = r.c.line;
    r.sticky[name] = {song_division, v->velocity};
  }
  std::string rest;
  std::getline(words, rest);
  // parse_part's result is not needed here: any fault is already in r.c.
  parse_part(r.c, *v, rest, r.song.bar_ticks, part, r.sticky[name].first, r.sticky[name].second);
}

// One line of the song; a fault is left in r.c.
void read_line(song_reader& r, std::string raw, const std::map<std::string, song_instrument>& instruments) {
  strip_comment(raw);
  std::istringstream words(raw);
  std::string cmd;
  if (!(words >> cmd)) return;
  compiler& c = r.c;
  song_source& song = r.song;
  // Inside a section this test comes first, so any word ending in ':' is taken as a voice line.
  if (r.open && cmd.back() == ':') {
    read_part_line(r, cmd, words);
  } else if (cmd == "gain") {
    words >> song.gain;
    if (song.gain <= 0 || song.gain > 1) c.fail("gain must lie in (0, 1]");
  } else if (cmd == "tempo") {
    words >> song.bpm;
    if (song.bpm < 30 || song.bpm > 300) c.fail("tempo out of range");
  } else if (cmd == "meter") {
    std::string m;
    words >> m;
    int num = 0, den = 0;
    // At most 32 beats a bar (digits read are bounded, so no number overflows).
    if (std::sscanf(m.c_str(), "%3d/%1d", &num, &den) != 2 || num < 1 || num > 32 ||
        (den != 2 && den != 4 && den != 8)) {
      c.fail("bad meter " + m);
    } else {
      // E.g. "6/8": 6 * D * 4 / 8 = 3D ticks a bar, with D ticks a quarter.
      song.bar_ticks = num * song_division * 4 / den;
    }
  } else if (cmd == "voice") {
    read_voice(c, words, instruments, song.voices);
  } else if (cmd == "section") {
    std::string name;
    words >> name;
    if (name.empty() || song.sections.count(name)) {
      c.fail("section needs a new name");
    } else {
      r.open = &song.sections[name];
      r.open->name = name;
      r.open->line = c.line;
      // Sticky values start over in each section.
      r.sticky.clear();
    }
  } else if (cmd == "vol") {
    std::string name;
    int value = -1;
    words >> name >> value;
    if (!r.open) c.fail("vol outside a section");
    else if (!song.find_voice(name)) c.fail("unknown voice " + name);
    else if (value < 0 || value > 127) c.fail("volume out of range");
    else r.open->volumes.push_back({name, value});
  } else if (cmd == "end") {
    if (!r.open) c.fail("end without section");
    r.open = nullptr;
  } else if (cmd == "song") {
    read_order(words, song.order);
  } else {
    c.fail("unknown command '" + cmd + "'");
  }
}

// Section lengths: every voice that plays in a section fills it exactly.
void measure_sections(compiler& c, std::map<std::string, section>& sections) {
  for (auto& [name, s] : sections) {
    // Stops at the first error; c.line is set to the part's or section's own line so the message
    // points there.
    if (!c.error.empty()) return;
    // The section lasts as long as its longest part, and each shorter part is then reported.
    for (const auto& [vn, p] : s.parts) s.length = std::max(s.length, p.length);
    for (const auto& [vn, p] : s.parts) {
      if (p.length != s.length) {
        c.line = p.line;
        c.fail("section " + name + ": voice " + vn + " lasts " + std::to_string(p.length) + " ticks, the section " +
               std::to_string(s.length));
      }
    }
    if (s.length == 0) {
      c.line = s.line;
      c.fail("section " + name + " is empty");
    }
  }
}

// One voice's notes in a section that starts at `tick`, transposed by
// `shift`: each note goes to the instrument recorded nearest below it.
void place_part(compiler& c, const voice_decl& v, const std::string& vn, const voice_part& p, int tick, int shift,
                int phrase, const std::vector<double>* velocity_scale, song_result& res, std::vector<event>& events) {
  for (const note& n : p.notes) {
    // Drum hits keep their key; pitched notes take the section's and the voice's shift.
    const int pitch = v.drum ? n.key : n.key + shift + v.shift;
    size_t which = 0;
    // Picks the last root at or below the pitch, or the first (lowest) when all are above; e.g.
    // roots 48 and 72: pitch 67 uses 48 and plays key 79, pitch 74 uses 72 and plays key 62.
    for (size_t i = 1; i < v.root_keys.size(); ++i) {
      if (v.root_keys[i] <= pitch) which = i;
    }
    // A note equal to its instrument's root plays at key 60.
    const int key = v.drum ? n.key : pitch - v.root_keys[which] + 60;
    if (key < 8 || key > 127) {
      c.line = p.line;
      c.fail("voice " + vn + ": a note falls outside the playable keys");
      return;
    }
    const int on = tick + n.start;
    // E.g. a length of 96 ticks with gate 0.9 sounds for 86 ticks.
    const int off = on + std::max(1, static_cast<int>(n.length * v.gate));
    int velocity = n.velocity;
    // Factors are matched to notes by their index in res.notes, in the order notes are placed;
    // notes past the end of the list keep their velocity, and scaled ones are clamped to 1..127.
    if (velocity_scale && res.notes.size() < velocity_scale->size()) {
      velocity = std::clamp(static_cast<int>(std::lround(velocity * (*velocity_scale)[res.notes.size()])), 1, 127);
    }
    res.notes.push_back({vn, v.insts[which], pitch, key, v.drum, on, off, velocity, phrase});
    const auto ch = static_cast<uint8_t>(v.channels[which]);
    events.push_back({on, 2, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key),
                              static_cast<uint8_t>(velocity)}});
    events.push_back({off, 0, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 64}});
  }
}

// Lays the sections out in playing order as note and controller events.
// Returns the length of one pass in ticks.
int place_sections(compiler& c, const song_source& song, const std::vector<double>* velocity_scale,
                   song_result& res, std::vector<event>& events) {
  int tick = 0, phrase = 0;
  for (const auto& [name, shift] : song.order) {
    if (!c.error.empty()) break;
    auto it = song.sections.find(name);
    if (it == song.sections.end()) {
      c.fail("song: unknown section " + name);
      break;
    }
    const section& s = it->second;
    for (const auto& [vn, value] : s.volumes) {
      // Every name here was checked when its line was read, so find_voice finds it; the volume,
      // scaled by gain, goes to each of the voice's channels at the section start.
      for (int ch : song.find_voice(vn)->channels) {
        events.push_back(
            {tick, 1, {static_cast<uint8_t>(0xB0 | ch), 7, static_cast<uint8_t>(std::lround(value * song.gain))}});
      }
    }
    for (const auto& [vn, p] : s.parts) {
      place_part(c, *song.find_voice(vn), vn, p, tick, shift, phrase, velocity_scale, res, events);
      if (!c.error.empty()) break;
    }
    // Sections follow end to end; phrase counts placements, so a section played twice gets two
    // phrase numbers.
    tick += s.length;
    ++phrase;
  }
  return tick;
}

// The file: tempo, each voice's program and volume, the events, and the end
// of track exactly one pass (`ticks`) after the start, so that the loop
// keeps time. Returns the microseconds of a quarter note.
uint32_t write_midi(const song_source& song, std::vector<event>& events, int ticks, song_result& res) {
  // The stable sort keeps insertion order among events with the same tick and order.
  std::stable_sort(events.begin(), events.end(),
                   [](const event& a, const event& b) { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
  std::vector<uint8_t> trk;
  // Microseconds a quarter, rounded; e.g. 100 bpm gives 600000.
  const auto usec = static_cast<uint32_t>(60000000.0 / song.bpm + 0.5);
  // The tempo, then each channel's program and volume, all at tick 0 before any event.
  midi_put_vlq(trk, 0);
  trk.insert(trk.end(), {0xFF, 0x51, 0x03});
  put_be(trk, usec, 3);
  for (const auto& v : song.voices) {
    for (size_t i = 0; i < v.channels.size(); ++i) {
      const auto ch = static_cast<uint8_t>(v.channels[i]);
      midi_put_vlq(trk, 0);
      trk.push_back(static_cast<uint8_t>(0xC0 | ch));
      trk.push_back(static_cast<uint8_t>(v.programs[i]));
      midi_put_vlq(trk, 0);
      trk.insert(trk.end(), {static_cast<uint8_t>(0xB0 | ch), 7, static_cast<uint8_t>(std::lround(v.volume * song.gain))});
    }
  }
  int now = 0;
  for (const auto& e : events) {
    // Event times are written as deltas from the previous event.
    midi_put_vlq(trk, static_cast<uint32_t>(e.tick - now));
    now = e.tick;
    trk.insert(trk.end(), e.bytes.begin(), e.bytes.end());
  }
  // The track ends exactly one pass after the start, or right after the last event if that lies
  // beyond it.
  midi_put_vlq(trk, static_cast<uint32_t>(std::max(0, ticks - now)));
  trk.insert(trk.end(), {0xFF, 0x2F, 0x00});

  std::vector<uint8_t>& m = res.midi;
  // Header chunk: length 6, then format, track count and ticks a quarter.
  m.insert(m.end(), {'M', 'T', 'h', 'd'});
  put_be(m, 6, 4);
  put_be(m, 0, 2);  // format 0
  put_be(m, 1, 2);  // one track
  put_be(m, song_division, 2);
  m.insert(m.end(), {'M', 'T', 'r', 'k'});
  put_be(m, static_cast<uint32_t>(trk.size()), 4);
  m.insert(m.end(), trk.begin(), trk.end());
  res.ticks = std::max(ticks, now);
  return usec;
}

}  // namespace

song_result compile_song(const std::string& text, const std::string& file_name,
                         const std::map<std::string, song_instrument>& instruments,
                         const std::vector<double>* velocity_scale) {
  song_result res;
  song_reader r;
  compiler& c = r.c;
  c.file = file_name;
  std::istringstream in(text);
  std::string raw;
  // Reading stops at the first fault.
  while (c.error.empty() && std::getline(in, raw)) {
    ++c.line;
    read_line(r, raw, instruments);
  }
  if (c.error.empty() && r.open) c.fail("section " + r.open->name + " has no end");
  if (c.error.empty() && r.song.order.empty()) c.fail("no song line");
  if (c.error.empty() && r.song.voices.empty()) c.fail("no voices");
  measure_sections(c, r.song.sections);

  std::vector<event> events;
  const int ticks = place_sections(c, r.song, velocity_scale, res, events);
  if (!c.error.empty()) {
    res.error = c.error;
    return res;
  }
  const uint32_t usec = write_midi(r.song, events, ticks, res);
  res.samples_per_tick = static_cast<int>(usec / (song_division * 45));
  res.bar_ticks = r.song.bar_ticks;
  // At 22050 samples a second, the rate recorded_hz also uses.
  res.seconds = static_cast<double>(res.ticks) * res.samples_per_tick / 22050.0;
  return res;
}

namespace {

// E.g. a ratio of 2 gives about 6.02 dB.
double db(double ratio) { return 20 * std::log10(ratio); }

// A part's onsets in time order, each with its loudest note's written and
// played velocity and the bar and phrase it falls in.
struct onset {
  int on, bar, phrase;
  int written, played;
  size_t note;  // the loudest note's index
};

std::map<std::string, std::vector<onset>> part_onsets(const song_result& song, const std::vector<int>& played) {
  std::map<std::string, std::vector<onset>> parts;
  std::vector<size_t> order(song.notes.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // The stable sort keeps the placing order among notes that start together.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return song.notes[a].on < song.notes[b].on; });
  // max(1, ...) avoids dividing by zero when bar_ticks is 0.
  const int bar = std::max(1, song.bar_ticks);
  for (size_t k : order) {
    const played_note& n = song.notes[k];
    if (n.velocity <= 0 || played[k] <= 0) continue;
    std::vector<onset>& list = parts[n.voice];
    // Notes of one voice starting on the same tick merge into one onset that keeps the loudest
    // written velocity; the first of equal ones stays.
    if (!list.empty() && list.back().on == n.on) {
      if (n.velocity > list.back().written) list.back() = {n.on, n.on / bar, n.phrase, n.velocity, played[k], k};
      continue;
    }
    list.push_back({n.on, n.on / bar, n.phrase, n.velocity, played[k], k});
  }
  return parts;
}

double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  // For an even count this takes the upper middle value; e.g. {1, 3, 5, 7} gives 5.
  auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

}  // namespace

gate_figures measure_gates(const song_result& written, const std::vector<int>& played) {
  gate_figures g;
  // Velocities must come one per written note; otherwise the figures fail at once.
  if (played.size() != written.notes.size()) {
    g.lowest = 0;
    g.worst = "velocities missing";
    return g;
  }
  std::vector<double> ratios;
  for (size_t k = 0; k < played.size(); ++k) {
    if (written.notes[k].velocity > 0 && played[k] > 0) ratios.push_back(double(played[k]) / written.notes[k].velocity);
  }
  // The median played/written ratio; a song played uniformly at half velocity gets 0.5, and every
  // note's share below is then 1.
  g.gain = ratios.empty() ? 1 : median_of(ratios);
  std::string worst_spread, worst_step, worst_accent, worst_low;
  for (size_t k = 0; k < played.size(); ++k) {
    const played_note& n = written.notes[k];
    if (n.velocity <= 0 || played[k] <= 0) continue;
    const double share = played[k] / (n.velocity * g.gain);
    if (share < g.lowest) {
      g.lowest = share;
      worst_low = n.voice + " bar " + std::to_string(n.on / std::max(1, written.bar_ticks) + 1);
    }
  }
  for (const auto& [voice, list] : part_onsets(written, played)) {
    // Every note (not only the loudest of a chord) against its bar's ratio.
    std::map<int, std::vector<double>> bars;
    std::map<int, int> bar_phrase;
    for (size_t k = 0; k < played.size(); ++k) {
      const played_note& n = written.notes[k];
      if (n.voice != voice || n.velocity <= 0 || played[k] <= 0) continue;
      const int b = n.on / std::max(1, written.bar_ticks);
      // Ratios are in dB per bar, and bar_spread becomes the largest distance of any note from its
      // bar's median.
      bars[b].push_back(db(double(played[k]) / n.velocity));
      bar_phrase[b] = n.phrase;
    }
    std::map<int, double> bar_ratio;
    for (const auto& [b, r] : bars) {
      const double m = median_of(r);
      bar_ratio[b] = m;
      for (double x : r) {
        if (std::abs(x - m) > g.bar_spread) {
          g.bar_spread = std::abs(x - m);
          worst_spread = voice + " bar " + std::to_string(b + 1);
        }
      }
    }
    for (auto it = bar_ratio.begin(); it != bar_ratio.end(); ++it) {
      auto next = std::next(it);
      // Only neighbouring bar numbers within one phrase are compared, so a jump between sections
      // or across a gap does not count.
      if (next == bar_ratio.end() || next->first != it->first + 1) continue;
      if (bar_phrase[it->first] != bar_phrase[next->first]) continue;
      const double step = std::abs(next->second - it->second);
      if (step > g.bar_step) {
        g.bar_step = step;
        worst_step = voice + " bar " + std::to_string(next->first + 1);
      }
    }
    // Accents and steps between neighbouring onsets.
    for (size_t i = 0; i < list.size(); ++i) {
      const onset& o = list[i];
      if (i + 1 < list.size()) {
        const onset& n = list[i + 1];
        const double w = db(double(n.written) / o.written);
        // An inversion is a written step of at least min_step_db up or down that is played in the
        // opposite direction.
        if ((w >= min_step_db && n.played < o.played) || (w <= -min_step_db && n.played > o.played)) {
          ++g.inversions;
          if (worst_accent.empty()) worst_accent = voice + " bar " + std::to_string(n.bar + 1) + " (a step turned round)";
        }
      }
      if (i == 0 || i + 1 == list.size()) continue;
      const onset& a = list[i - 1];
      const onset& b = list[i + 1];
      // An accent is an onset written at least accent_db above both neighbours; the first and last
      // onsets have one neighbour and are skipped; it is kept when played at least accent_kept_db
      // above both, with a tolerance for rounding.
      if (db(double(o.written) / a.written) < accent_db || db(double(o.written) / b.written) < accent_db) continue;
      ++g.accents;
      if (db(double(o.played) / a.played) >= accent_kept_db - 1e-9 && db(double(o.played) / b.played) >= accent_kept_db - 1e-9) {
        ++g.accents_kept;
      } else if (worst_accent.empty()) {
        worst_accent = voice + " bar " + std::to_string(o.bar + 1) + " (an accent)";
      }
    }
  }
  // One place is named, in priority order: spread, step, accent, then the lowest note.
  if (g.bar_spread > max_bar_spread_db) g.worst = worst_spread;
  else if (g.bar_step > max_bar_step_db) g.worst = worst_step;
  else if (g.accents_kept < g.accents || g.inversions > 0) g.worst = worst_accent;
  else if (g.lowest < min_note_ratio) g.worst = worst_low;
  return g;
}

bool gates_pass(const gate_figures& g) {
  // Each bound allows 1e-9 so figures at the limit pass despite rounding.
  return g.bar_spread <= max_bar_spread_db + 1e-9 && g.bar_step <= max_bar_step_db + 1e-9 &&
         g.accents_kept == g.accents && g.inversions == 0 && g.lowest >= min_note_ratio - 1e-9;
}

std::vector<int> midi_velocities(const song_result& written, const std::vector<uint8_t>& midi) {
  // Collects note-on velocities in file order, then assigns them to written notes sorted by start;
  // write_midi emits ons in that same order, so the count and the mapping agree for its files; a
  // count that differs gives an empty list.
  std::vector<int> ons;
  // MThd (14 bytes), MTrk and its length; every status written out except
  // in files of other writers, which running status covers.
  size_t at = 22;
  uint8_t running = 0;
  // Seven bits a byte, high bit set while more follow; e.g. 0x81 0x00 gives 128.
  auto vlq = [&]() {
    uint32_t v = 0;
    while (at < midi.size()) {
      const uint8_t b = midi[at++];
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    return v;
  };
  while (at < midi.size()) {
    vlq();
    if (at >= midi.size()) break;
    uint8_t status = midi[at];
    // A data byte where a status is expected reuses the last status and is not skipped.
    if (status & 0x80) ++at;
    else status = running;
    // Meta events carry a type and a length, which is skipped; end of track stops the scan.
    if (status == 0xFF) {
      const uint8_t type = at < midi.size() ? midi[at++] : 0;
      at += vlq();
      if (type == 0x2F) break;
      continue;
    }
    running = status;
    const int kind = status & 0xF0;
    // Program change and channel pressure take one data byte, the other channel messages two.
    const size_t size = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    if (at + size > midi.size()) break;
    // A note on with velocity 0 acts as a note off in MIDI, so it is not counted.
    if (kind == 0x90 && midi[at + 1] > 0) ons.push_back(midi[at + 1]);
    at += size;
  }
  if (ons.size() != written.notes.size()) return {};
  std::vector<size_t> order(written.notes.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return written.notes[a].on < written.notes[b].on; });
  std::vector<int> out(ons.size());
  for (size_t i = 0; i < order.size(); ++i) out[order[i]] = ons[i];
  return out;
}

std::vector<map_binding> read_map_script(const std::string& text) {
  std::vector<map_binding> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // ';' or '#' starts a comment; '=' and tabs become spaces, so "program5=piano" reads as two
    // words.
    if (auto cut = line.find_first_of(";#"); cut != std::string::npos) line.resize(cut);
    for (char& ch : line) {
      if (ch == '=' || ch == '\t' || ch == '\r') ch = ' ';
    }
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string s;
    while (words >> s) w.push_back(s);
    if (w.empty()) continue;
    if (w.size() == 1 && w[0] == "[end]") break;
    if (w.size() < 2 || w[0].compare(0, 7, "program") != 0) continue;
    map_binding b;
    // The number straight after "program" is the program, read by atoi.
    b.program = std::atoi(w[0].c_str() + 7);
    b.sample = w[1];
    for (size_t i = 2; i < w.size(); ++i) {
      // "repeat" with no numbers loops 0 to -1; with only a start, the end is 0.
      if (w[i] != "repeat") continue;
      b.repeat = true;
      if (i + 1 < w.size()) {
        b.loop_start = std::atoi(w[i + 1].c_str());
        b.loop_end = i + 2 < w.size() ? std::atoi(w[i + 2].c_str()) : 0;
        i += 2;
      } else {
        b.loop_start = 0;
        b.loop_end = -1;
      }
    }
    out.push_back(b);
  }
  return out;
}

int register_loop_periods(int c4_periods, int root_key) {
  int periods = c4_periods;
  // Halves once for each octave step below 60 and doubles for each above, partial octaves
  // included; e.g. 8 periods at root 36 give 2, at root 72 give 16, and any result is at least 1.
  for (int k = root_key; k < 60; k += 12) periods /= 2;
  for (int k = root_key; k > 60; k -= 12) periods *= 2;
  return std::max(1, periods);
}

// Key 69 is 440 Hz, key 60 about 261.63 Hz.
double key_hz(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

double recorded_hz(int root_key, int loop_periods) {
  const double hz = key_hz(root_key);
  if (loop_periods <= 0) return hz;
  constexpr double rate = 22050;
  // The loop must span a whole number of frames at 22050 a second, so the frequency is the one
  // that rounding gives; e.g. key 69 with one period: 50.11 frames round to 50, giving 441 Hz.
  const double frames = std::max(1.0, std::round(loop_periods * rate / hz));
  return loop_periods * rate / frames;
}

double recipe_root_hz(const std::string& recipe_text, int root_key) {
  std::istringstream in(recipe_text);
  std::string line;
  int key = -1, periods = 0;
  bool registers = false;
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string cmd, arg;
    if (!(words >> cmd)) continue;
    if (cmd == "root" && words >> arg) {
      size_t i = 0;
      key = pitch_of(arg, i);
    } else if (cmd == "loop") {
      double start = 0;
      words >> start >> periods;
    } else if (cmd == "registers") {
      registers = true;
    }
  }
  // A root_key of 0 or more overrides the recipe's root line, and "registers" then scales the
  // periods for that root.
  if (root_key >= 0) key = root_key;
  if (registers && key >= 0 && periods > 0) periods = register_loop_periods(periods, key);
  return key < 0 ? 0.0 : recorded_hz(key, periods);
}

bool split_register(const std::string& sample, std::string& recipe, int& root_key) {
  const size_t cut = sample.rfind("_c");
  // Accepts only names ending in "_c" and one digit: "flute_c5" gives recipe "flute" and root 72.
  if (cut == std::string::npos || cut + 3 != sample.size() || !std::isdigit(static_cast<unsigned char>(sample.back()))) {
    return false;
  }
  recipe = sample.substr(0, cut);
  root_key = 12 * (sample.back() - '0' + 1);
  return true;
}

pitch_figures measure_pitch(const song_result& song, const std::map<std::string, song_instrument>& instruments,
                            const int32_t (&pitch_table)[128]) {
  pitch_figures f;
  constexpr int no_bend = 0x8000;
  for (const played_note& n : song.notes) {
    if (n.drum) continue;
    auto it = instruments.find(n.inst);
    if (it == instruments.end() || n.key < 0 || n.key > 127) continue;
    // The root frequency comes from root_hz when set, otherwise from the root key.
    const double root = it->second.root_hz > 0 ? it->second.root_hz : key_hz(it->second.root_key);
    const int step = ((pitch_table[n.key] >> 7) * no_bend) >> 15;
    // The note's sounding frequency is the root scaled by the table entry for its key at no bend,
    // and its error in cents against the written pitch counts as off beyond 5.
    const double real = root * step / 256.0;
    const double cents = 1200.0 * std::log2(real / key_hz(n.pitch));
    ++f.notes;
    if (std::fabs(cents) > 5.0) ++f.off;
    f.worst_cents = std::max(f.worst_cents, std::fabs(cents));
    // Distance of the played key from 60, the key at which a sample sounds its root.
    if (std::abs(n.key - 60) > f.most_transposed) {
      f.most_transposed = std::abs(n.key - 60);
      f.most_transposed_voice = n.voice;
    }
    const double hz = key_hz(n.pitch);
    if (f.lowest_hz == 0 || hz < f.lowest_hz) f.lowest_hz = hz;
  }
  return f;
}

// Takes the first "root" line with a readable note, and 60 when there is none; unlike
// recipe_root_hz it strips no comments.
int recipe_root_key(const std::string& recipe_text) {
  std::istringstream in(recipe_text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string cmd, key;
    if (words >> cmd >> key && cmd == "root") {
      size_t i = 0;
      const int k = pitch_of(key, i);
      if (k >= 0) return k;
    }
  }
  return 60;
}

}  // namespace songc
