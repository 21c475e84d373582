// tools/songc/render.cpp - a model of the game's sequencer, synthesizer, echo
// and output doubling, counting every 16-bit wrap, for checking the songs'
// headroom while they are written. The game's own renderer (audio/) is the
// reference; this model follows the same integer steps.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pack/writer.h"
#include "tools/songc/song.h"

namespace songc {

namespace {

// A program's binding to a sample. `loop_start` and `loop_end` count frames, and only a repeat
// instrument loops and ramps its volume.
struct instrument {
  const synth_sample* sample = nullptr;
  bool repeat = false;
  int loop_start = 0, loop_end = 0;
};

// `position` is a frame index in 24.8 fixed point, so `position >> 8` is the frame. `volume` moves
// toward `target` only on repeat instruments, and a nonzero `released` stops the looping.
struct voice_note {
  int position, key, volume, target, released;
};

// `keymap` maps a key to the index of its note in `notes[0..count)`, or 0xFF for none. `bend`
// 0x8000 leaves the pitch step unchanged, and `effective` scales by /128.
struct channel {
  uint8_t keymap[128];
  voice_note notes[64];
  int count = 0;
  int bend = 0x8000;
  int program = 0;
  int effective = 127;
  int cc7 = 127;
};

// Seven echo taps: each delay in output samples pairs with the gain, out of 256, at the same
// index.
constexpr int echo_delay[7] = {41, 108, 289, 769, 2043, 2722, 3626};
constexpr int echo_gain[7] = {252, 247, 233, 201, 134, 109, 82};

struct model {
  const std::vector<uint8_t>* data = nullptr;
  // `pos` -1 means no track or a stopped read, and `byte()` then returns -1. `pending` carries a
  // wait, in output samples, across `render` calls. `running` is the running status. `spt` counts
  // output samples per tick and stays 40 until a tempo event arrives with a nonzero `division`.
  int pos = -1, track_start = 0, pending = 0, running = -1, spt = 40, division = 0;
  instrument map[128];
  channel ch[16];
  // Ring of the dry mix, indexed through `w` masked to 65535.
  std::vector<int16_t> history = std::vector<int16_t>(65536, 0);
  int w = 0;
  long clock = 0;  // output samples synthesized so far
  // Step per key in units where 32768 is the recorded speed. Only keys 8..127 are filled, by
  // `render_song`.
  int pitch[128] = {};
  render_stats stats;

  int byte() {
    if (pos < 0 || pos >= static_cast<int>(data->size())) return -1;
    return (*data)[pos++];
  }
  // Seven bits per byte, big end first, continuing while the high bit is set, so 0x81 0x00 gives
  // 128. Returns -1 when the bytes run out.
  int vlq() {
    if (pos >= static_cast<int>(data->size())) return -1;
    int v = 0, b;
    do {
      b = byte();
      if (b < 0) return -1;
      v = (v << 7) | (b & 0x7F);
    } while (b & 0x80);
    return v;
  }

  // Counts a wrap whenever the true sum leaves the int16 range: 30000 + 5000 becomes -30536 and
  // adds one to `stats.wraps`.
  int16_t add16(int16_t a, int b) {
    const int full = a + b;
    const auto wrapped = static_cast<int16_t>(full);
    if (wrapped != full) ++stats.wraps;
    return wrapped;
  }

  // Removes note `i` by moving the last note into its slot. The removed key's map entry is cleared
  // only if it still pointed at `i`, and the moved note's entry is redirected from `last` to `i`.
  void remove(channel& c, int i) {
    if (c.keymap[c.notes[i].key & 127] == i) c.keymap[c.notes[i].key & 127] = 0xFF;
    const int last = c.count - 1;
    if (i != last) {
      c.notes[i] = c.notes[last];
      if (c.keymap[c.notes[i].key & 127] == last) c.keymap[c.notes[i].key & 127] = static_cast<uint8_t>(i);
    }
    --c.count;
  }

  // Unwrapped per-channel sums, used only for `peak_channel`.
  std::vector<int> own = std::vector<int>(4096);

  // Adds each note into `span` with 16-bit wrapping, one note at a time, so an intermediate wrap
  // counts even when the final sum would fit. Seven echo taps are then added, and the result is
  // scaled down by 8.
  void synth(int n, int16_t* span) {
    for (int ci = 0; ci < 16; ++ci) {
      channel& c = ch[ci];
      const instrument& ins = map[c.program];
      if (!ins.sample || ins.sample->frames.empty()) continue;
      const auto& d = ins.sample->frames;
      const int frames = static_cast<int>(d.size());
      if (static_cast<int>(own.size()) < n) own.resize(n);
      std::fill(own.begin(), own.begin() + n, 0);
      for (int i = 0; i < c.count;) {
        voice_note& nt = c.notes[i];
        const int key = std::clamp(nt.key, 8, 127);
        // For example, key 72 gives 65536 >> 7 = 512, and at bend 0x8000 that is 512 * 32768 >> 15
        // = 512, which is two frames per output sample. Key 60 gives 256, one frame per sample.
        const int step = ((pitch[key] >> 7) * c.bend) >> 15;
        for (int j = 0; j < n; ++j) {
          if ((nt.position >> 8) >= frames) break;
          const int s = d[nt.position >> 8];
          int t = (s * nt.volume) >> 7;
          t = (t * c.effective) >> 7;
          own[j] += t;
          span[j] = add16(span[j], static_cast<int16_t>(t));
          stats.peak_dry = std::max(stats.peak_dry, std::abs(static_cast<int>(span[j])));
          nt.position += step;
          if (ins.repeat) {
            // A held note jumps back by the loop length. A released note runs on to the sample's
            // end.
            if ((nt.position >> 8) >= ins.loop_end && !nt.released) nt.position -= (ins.loop_end - ins.loop_start) * 256;
            // Ramps by 4 per sample and settles exactly on the target once within 4 of it.
            if (nt.volume - 4 > nt.target) nt.volume -= 4;
            else if (nt.volume + 4 < nt.target) nt.volume += 4;
            else nt.volume = nt.target;
          }
        }
        // A repeat note faded to 0 or any note past the last frame is dropped. `i` stays put
        // because `remove` moves another note into that slot.
        if ((ins.repeat && nt.volume == 0) || (nt.position >> 8) >= frames) {
          remove(c, i);
        } else {
          ++i;
        }
      }
      for (int j = 0; j < n; ++j) stats.peak_channel[ci] = std::max(stats.peak_channel[ci], std::abs(own[j]));
    }
    for (int j = 0; j < n; ++j) {
      // The dry sample is stored before the taps are added, so the echo reads only dry history and
      // never feeds back.
      history[w] = span[j];
      for (int k = 0; k < 7; ++k) span[j] = add16(span[j], (history[(w - echo_delay[k]) & 65535] * echo_gain[k]) >> 8);
      if (std::abs(static_cast<int>(span[j])) > stats.peak_wet) {
        stats.peak_wet = std::abs(static_cast<int>(span[j]));
        stats.peak_wet_at = clock + j;
      }
      // The game's output stage, which `render_song` later doubles.
      span[j] = static_cast<int16_t>(span[j] >> 3);
      w = (w + 1) & 65535;
    }
    clock += n;
  }

  // Reads the data bytes of `status` from `pos`.
  void apply(int status) {
    const int c = status & 15;
    channel& chn = ch[c];
    switch (status & 0xF0) {
      case 0x80: {
        const int key = byte();
        byte();
        // Only repeat notes get a keymap entry, so a note off leaves other notes to play to the
        // sample's end.
        if (key >= 0 && chn.keymap[key & 127] != 0xFF) {
          chn.notes[chn.keymap[key & 127]].released = 1;
          chn.keymap[key & 127] = 0xFF;
        }
        return;
      }
      case 0x90: {
        const int key = byte(), vel = byte();
        const instrument& ins = map[chn.program];
        // A repeat key that is still mapped is retargeted rather than restarted. A velocity of 0
        // therefore fades the note out, and it is removed at 0.
        if (ins.repeat) {
          if (chn.keymap[key & 127] != 0xFF) {
            voice_note& nt = chn.notes[chn.keymap[key & 127]];
            nt.target = vel;
            nt.released = 0;
            return;
          }
          chn.keymap[key & 127] = static_cast<uint8_t>(chn.count);
        }
        if (chn.count >= 64) return;  // the model's own bound; the game has none
        chn.notes[chn.count++] = {0, key, vel, vel, 0};
        stats.max_notes = std::max(stats.max_notes, chn.count);
        return;
      }
      case 0xA0: byte(); byte(); return;
      case 0xB0: {
        const int ctl = byte(), val = byte();
        if (ctl == 7) {
          chn.cc7 = val;
          // `(val * 256) >> 8` equals `val`, so this is `val` capped at 127.
          chn.effective = std::min(127, (val * 256) >> 8);
        }
        return;
      }
      case 0xC0: chn.program = byte() & 127; return;
      case 0xD0: byte(); return;
      case 0xE0: {
        const int lo = byte(), hi = byte();
        // With hi = 64 and lo = 0 the bend is 0x8000. The extremes are 0x8000 - 2048 and 0x8000 +
        // 2047, a speed factor of about 1/16 either way.
        chn.bend = ((lo + (hi - 64) * 128) >> 2) + 0x8000;
        return;
      }
      default: break;
    }
    if (status == 0xF0 || status == 0xF7) {
      const int len = vlq();
      pos += std::max(0, len);
    } else if (status == 0xFF) {
      const int type = byte();
      if (type == 0x2F) {
        // End of track restarts the track, so the song loops without end. The running status is
        // kept.
        pos = track_start;
        return;
      }
      const int len = vlq();
      if (type == 0x51 && len == 3) {
        const int t = (byte() << 16) | (byte() << 8) | byte();
        // `t` is microseconds per quarter note. For example, 500000 / (96 * 45) gives 115 samples
        // per tick.
        if (division > 0) spt = t / (division * 45);
      } else {
        pos += std::max(0, len);
      }
    }
  }

  // Alternates synthesizing up to the next event and applying it. A wait longer than the block is
  // split, and the rest is kept in `pending`.
  void render(int n, int16_t* block) {
    if (pos < 0) return;
    while (n > 0) {
      int wait = pending;
      if (wait == 0) wait = vlq() * spt;
      if (wait > n) {
        synth(n, block);
        pending = wait - n;
        return;
      }
      pending = 0;
      synth(wait, block);
      block += wait;
      n -= wait;
      int status = byte();
      // A data byte reuses the running status, and `pos` steps back so that `apply` reads this
      // byte as data. At the end of data, `pos` is not moved.
      if (status < 0x80) {
        if (status >= 0) --pos;
        status = running;
      }
      apply(status);
      running = status;
      if (pos < 0) return;
    }
  }
};

}  // namespace

// Reads chunks laid out as tag, size, name length, name, padding to 4 bytes, then data; the first
// chunk must be the head. A head of at least 4 bytes sets the format. Format 1 holds unsigned
// 8-bit samples (0 becomes -32768, 255 becomes 32512); any other format holds 16-bit little-endian
// samples cut to a quarter. The last data chunk wins. Returns false when a chunk runs past the end
// or no chunk was read.
bool decode_sample_resource(const std::vector<uint8_t>& content, synth_sample& out) {
  out.frames.clear();
  size_t p = 0;
  int format = 0;
  bool first = true;
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(content[at] | (content[at + 1] << 8) | (content[at + 2] << 16) |
                                 (static_cast<uint32_t>(content[at + 3]) << 24));
  };
  while (p + 12 <= content.size()) {
    const uint32_t tag = u32(p), size = u32(p + 4);
    const size_t name_len = content[p + 8];
    size_t data = p + 9 + name_len;
    data = (data + 3) & ~static_cast<size_t>(3);
    if (data + size > content.size()) return false;
    const bool is_head = tag == 0x44414548u, is_data = tag == 0x41544144u;
    if (first && !is_head) return false;
    if (is_head && size >= 4) format = static_cast<int16_t>(content[data + 2] | (content[data + 3] << 8));
    if (is_data) {
      out.frames.clear();
      if (format == 1) {
        for (size_t i = 0; i < size; ++i) out.frames.push_back(static_cast<int16_t>((content[data + i] - 128) * 256));
      } else {
        for (size_t i = 0; i + 1 < size; i += 2) {
          const auto v = static_cast<int16_t>(content[data + i] | (content[data + i + 1] << 8));
          out.frames.push_back(static_cast<int16_t>(v >> 2));
        }
      }
    }
    first = false;
    p = (data + size + 3) & ~static_cast<size_t>(3);
  }
  return !first;
}

render_stats render_song(const std::vector<uint8_t>& midi, const std::vector<map_binding>& bindings,
                         const std::map<std::string, synth_sample>& samples, long samples_count,
                         std::vector<int16_t>* out) {
  model m;
  m.data = &midi;
  // Floor of equal temperament around key 60: key 60 gives 32768 and key 72 gives 65536.
  for (int k = 8; k < 128; ++k) m.pitch[k] = static_cast<int>(std::floor(32768.0 * std::pow(2.0, (k - 60) / 12.0)));
  for (const auto& b : bindings) {
    auto it = samples.find(b.sample);
    // Bindings with a program outside 0..127 or an unknown sample are skipped. A later binding for
    // the same program replaces an earlier one.
    if (b.program < 0 || b.program > 127 || it == samples.end()) continue;
    instrument& ins = m.map[b.program];
    ins.sample = &it->second;
    ins.repeat = b.repeat;
    ins.loop_start = b.loop_start;
    ins.loop_end = b.loop_end < 0 ? static_cast<int>(it->second.frames.size()) : b.loop_end;
  }
  for (auto& c : m.ch) std::fill(std::begin(c.keymap), std::end(c.keymap), 0xFF);
  // Walk the chunks: the last MTrk is played.
  size_t p = 0;
  while (p + 8 <= midi.size()) {
    const std::string id(midi.begin() + static_cast<long>(p), midi.begin() + static_cast<long>(p) + 4);
    const uint32_t len = (midi[p + 4] << 24) | (midi[p + 5] << 16) | (midi[p + 6] << 8) | midi[p + 7];
    // Reads the division as the third 16-bit field of the header.
    if (id == "MThd" && len >= 6) m.division = (midi[p + 12] << 8) | midi[p + 13];
    if (id == "MTrk") m.pos = m.track_start = static_cast<int>(p + 8);
    p += 8 + len;
  }
  std::vector<int16_t> block(2048);
  double sum2 = 0;
  // Renders in zeroed 2048-sample blocks and drops any samples of the last block beyond
  // `samples_count`.
  for (long done = 0; done < samples_count; done += 2048) {
    std::fill(block.begin(), block.end(), 0);
    m.render(2048, block.data());
    for (int j = 0; j < 2048 && done + j < samples_count; ++j) {
      // Doubles each sample with clamping. A sample landing exactly on either limit counts as a
      // limit hit.
      const int v = std::clamp(block[j] * 2, -32768, 32767);
      if (v == -32768 || v == 32767) ++m.stats.limit_hits;
      m.stats.peak_out = std::max(m.stats.peak_out, std::abs(v));
      sum2 += static_cast<double>(v) * v;
      if (out) out->push_back(static_cast<int16_t>(v));
    }
  }
  m.stats.rms_out = samples_count > 0 ? std::sqrt(sum2 / static_cast<double>(samples_count)) : 0;
  return m.stats;
}

// Writes mono 16-bit PCM at 22050 Hz, with a byte rate of 44100, 2 bytes per frame, and a RIFF
// size of 36 plus the data bytes.
int write_wav(const std::string& path, const std::vector<int16_t>& s) {
  byte_block b;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
  };
  tag("RIFF");
  put_u32(b, 36 + static_cast<uint32_t>(s.size()) * 2);
  tag("WAVE");
  tag("fmt ");
  put_u32(b, 16);
  put_u16(b, 1);
  put_u16(b, 1);
  put_u32(b, 22050);
  put_u32(b, 44100);
  put_u16(b, 2);
  put_u16(b, 16);
  tag("data");
  put_u32(b, static_cast<uint32_t>(s.size()) * 2);
  for (int16_t v : s) put_u16(b, static_cast<uint16_t>(v));
  return write_file_atomic(path, b.data(), b.size());
}

}  // namespace songc
