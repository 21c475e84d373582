// audio/synth.cpp - channels, notes, the echo and the master music volume.
#include "audio/synth.h"

#include <mutex>

#include "audio/audio.h"
#include "audio/midimap.h"
#include "audio/sample.h"
#include "audio/shared.h"
#include "base/check.h"

channel midi_channels[channel_count];
int master_volume = 256;
int16_t echo_history[echo_length];
int echo_write = 0;
uint64_t synth_wrap_count = 0;

const int32_t pitch_table[128] = {
    1024, 1084, 1149, 1217, 1290, 1366, 1448, 1534,
    1625, 1722, 1824, 1933, 2048, 2169, 2298, 2435,
    2580, 2733, 2896, 3068, 3250, 3444, 3649, 3866,
    4096, 4339, 4597, 4870, 5160, 5467, 5792, 6137,
    6501, 6888, 7298, 7732, 8192, 8679, 9195, 9741,
    10321, 10935, 11585, 12274, 13003, 13777, 14596, 15464,
    16384, 17358, 18390, 19483, 20642, 21870, 23170, 24548,
    26007, 27554, 29192, 30928, 32768, 34716, 36780, 38967,
    41285, 43740, 46340, 49096, 52015, 55108, 58385, 61857,
    65536, 69432, 73561, 77935, 82570, 87480, 92681, 98193,
    104031, 110217, 116771, 123715, 131072, 138865, 147123, 155871,
    165140, 174960, 185363, 196386, 208063, 220435, 233543, 247430,
    262144, 277731, 294246, 311743, 330280, 349920, 370727, 392772,
    416127, 440871, 467087, 494861, 524288, 555463, 588493, 623487,
    660561, 699840, 741455, 785544, 832255, 881743, 934175, 989723,
    1048576, 1110927, 1176986, 1246974, 1321122, 1399681, 1482910, 1571088,};

const echo_tap echo_taps[echo_tap_count] = {
    {41, 252}, {108, 247}, {289, 233}, {769, 201}, {2043, 134}, {2722, 109}, {3626, 82},
};

namespace {

// A sample longer than this would overflow the 24.8 note position.
constexpr int max_frames = 0x7FFFFF;

// Spans are synthesized in pieces of at most this many samples. The notes
// add into 32-bit sums, each term cut to 16 bits first; the 16-bit result
// of a sum is the same as that of adding the terms one by one with
// wrap-around, in any order.
constexpr int piece = 2048;
int32_t sums[piece];

// Removes the note in slot i: the last note moves into its place.
void remove_note(channel& ch, int i) {
  TALVEX_ASSERT(i >= 0 && i < ch.note_count && ch.note_count <= max_notes);
  const int last = ch.note_count - 1;
  const int key = ch.notes[i].key;
  if (ch.key_map[key] == i) ch.key_map[key] = no_note;
  if (i != last) {
    ch.notes[i] = ch.notes[last];
    const int moved = ch.notes[i].key;
    if (ch.key_map[moved] == last) ch.key_map[moved] = static_cast<uint8_t>(i);
  }
  ch.note_count = last;
}

// The term of one frame: velocity, then channel volume, cut to 16 bits.
inline int32_t term(int32_t s, int vol, int chvol) {
  return static_cast<int16_t>((((s * vol) >> 7) * chvol) >> 7);
}

// Output samples, from `pos` on, before the position reaches `limit`.
inline int samples_before(int pos, int limit, int step, int n) {
  if (pos >= limit) return 0;
  const int64_t left = (static_cast<int64_t>(limit - pos) + step - 1) / step;
  return left < n ? static_cast<int>(left) : n;
}

// Reads m frames at a constant volume from pos on. The frames are gathered
// first; the arithmetic then runs over a plain array, which the compiler
// can do several samples at a time. With a velocity of at most 127 the
// first product, shifted, fits in 16 bits, so 16-bit multiplies suffice.
inline int run(int pos, int step, int m, const int16_t* data, int vol, int chvol, int32_t* out) {
  int16_t frames[piece];
  for (int j = 0; j < m; ++j) {
    frames[j] = data[pos >> 8];
    pos += step;
  }
  if (vol >= 0 && vol <= 127 && chvol >= 0 && chvol <= 255) {
    const int16_t v = static_cast<int16_t>(vol);
    const int16_t c = static_cast<int16_t>(chvol);
    for (int j = 0; j < m; ++j) {
      const int16_t x = static_cast<int16_t>((frames[j] * v) >> 7);
      out[j] += static_cast<int16_t>((x * c) >> 7);
    }
  } else {
    for (int j = 0; j < m; ++j) out[j] += term(frames[j], vol, chvol);
  }
  return pos;
}

// A note of a one-shot instrument: plays to the sample's end, ignoring note
// off. Returns whether it ended.
bool play_once(note& nt, int step, const int16_t* data, int frames, int chvol, int n) {
  const int end = frames << 8;
  const int m = samples_before(nt.position, end, step, n);
  nt.position = run(nt.position, step, m, data, nt.volume, chvol, sums);
  return nt.position >= end;
}

// A note of a repeat instrument: loops between loop start and loop end while
// held, slides its volume toward the target by 4 per sample. Returns whether
// it ended (silent, or past the sample's end).
bool play_repeat(note& nt, int step, const int16_t* data, int frames, const instrument& in,
                 int chvol, int n) {
  const int end = frames << 8;
  const int loop_end = in.loop_end << 8;
  const int loop_back = (in.loop_end - in.loop_start) * 256;
  const bool held = !nt.released;
  const int target = nt.volume_target;
  int pos = nt.position;
  int vol = nt.volume;
  int j = 0;
  while (j < n && pos < end) {
    if (vol == target && !(held && pos >= loop_end)) {
      // Steady volume: run up to the next loop end (or the sample's end).
      const int limit = held && loop_end < end ? loop_end : end;
      const int m = samples_before(pos, limit, step, n - j);
      pos = run(pos, step, m, data, vol, chvol, sums + j);
      j += m;
      if (held && pos >= loop_end) pos -= loop_back;
      continue;
    }
    // One sample at a time while the volume slides (or a degenerate loop).
    sums[j] += term(data[pos >> 8], vol, chvol);
    pos += step;
    if (held && pos >= loop_end) pos -= loop_back;
    if (vol - 4 > target)
      vol -= 4;
    else if (vol + 4 < target)
      vol += 4;
    else
      vol = target;
    ++j;
  }
  nt.position = pos;
  nt.volume = vol;
  return vol == 0 || pos >= end;
}

// Cuts the sums to 16 bits into span, counting those that wrapped.
uint64_t store(int n, int16_t* span) {
  uint64_t wraps = 0;
  for (int j = 0; j < n; ++j) {
    const int16_t v = static_cast<int16_t>(sums[j]);
    wraps += v != sums[j];
    span[j] = v;
  }
  return wraps;
}

// The echo of samples whose taps all lie in one stretch of the ring: h is
// the history at the first sample, already holding the dry music.
uint64_t echo_run(int n, const int16_t* h, int16_t* span) {
  constexpr int d0 = 41, d1 = 108, d2 = 289, d3 = 769, d4 = 2043, d5 = 2722, d6 = 3626;
  uint64_t wraps = 0;
  for (int k = 0; k < n; ++k) {
    const int32_t sum = h[k] + ((h[k - d0] * 252) >> 8) + ((h[k - d1] * 247) >> 8) +
                        ((h[k - d2] * 233) >> 8) + ((h[k - d3] * 201) >> 8) +
                        ((h[k - d4] * 134) >> 8) + ((h[k - d5] * 109) >> 8) +
                        ((h[k - d6] * 82) >> 8);
    const int16_t v = static_cast<int16_t>(sum);
    wraps += v != sum;
    span[k] = static_cast<int16_t>(v >> 3);
  }
  return wraps;
}

// Adds the taps to each sample (16-bit wrap-around) and shifts by 3. The
// taps only look back, so the dry music of the whole span goes into the
// history first.
uint64_t echo(int n, int16_t* span) {
  constexpr int mask = echo_length - 1;
  constexpr int longest = 3626;
  const int w0 = echo_write;
  for (int j = 0; j < n; ++j) echo_history[(w0 + j) & mask] = span[j];
  uint64_t wraps = 0;
  int j = 0;
  while (j < n) {
    const int w = (w0 + j) & mask;
    if (w >= longest) {
      // No tap and no sample of this stretch crosses the ring's end.
      const int m = n - j < echo_length - w ? n - j : echo_length - w;
      wraps += echo_run(m, echo_history + w, span + j);
      j += m;
      continue;
    }
    int32_t sum = echo_history[w];
    for (const echo_tap& tap : echo_taps)
      sum += (echo_history[(w - tap.delay) & mask] * tap.gain) >> 8;
    const int16_t v = static_cast<int16_t>(sum);
    wraps += v != sum;
    span[j] = static_cast<int16_t>(v >> 3);
    ++j;
  }
  echo_write = (w0 + n) & mask;
  return wraps;
}

void synth_piece(int n, int16_t* span) {
  for (int j = 0; j < n; ++j) sums[j] = span[j];
  for (channel& ch : midi_channels) {
    if (ch.note_count == 0) continue;
    const instrument& in = instrument_for(ch.program);
    if (!in.sample) continue;
    const zu_sample* sample = loaded_sample(in.sample);
    if (!sample) continue;  // the object is gone: silent, like a missing sample
    const int16_t* data = sample->data;
    const int frames = sample->frame_count < max_frames ? sample->frame_count : max_frames;
    const bool repeat = (in.flags & instrument_repeat) != 0;
    int i = 0;
    while (i < ch.note_count) {
      note& nt = ch.notes[i];
      const int step = ((pitch_table[nt.key] >> 7) * ch.pitch_bend) >> 15;
      const bool ended = repeat ? play_repeat(nt, step, data, frames, in, ch.volume, n)
                                : play_once(nt, step, data, frames, ch.volume, n);
      if (ended)
        remove_note(ch, i);  // slot i now holds the last note, not yet mixed
      else
        ++i;
    }
  }
  synth_wrap_count += store(n, span);
  synth_wrap_count += echo(n, span);
}

}  // namespace

void zu_midi_synth(int n, int16_t* span) {
  if (n < 0) n = 0;
  int done = 0;
  do {  // a span of 0 samples still removes the notes that ended
    const int m = n - done < piece ? n - done : piece;
    synth_piece(m, span + done);
    done += m;
  } while (done < n);
}

void reset_channels() {
  int volume = (127 * master_volume) >> 8;
  if (volume > 127) volume = 127;
  for (channel& ch : midi_channels) {
    for (uint8_t& k : ch.key_map) k = no_note;
    ch.note_count = 0;
    ch.pitch_bend = 0x8000;
    ch.program = 0;
    ch.c7_volume = 127;
    ch.volume = volume;
  }
}

void clear_echo() {
  for (int16_t& s : echo_history) s = 0;
}

void zu_music_volume(int32_t v) {
  if (v < 0) v = 0;
  if (v > 65536) v = 65536;
  {
    std::lock_guard<std::mutex> hold(audio_lock());
    master_volume = v >> 8;
    for (channel& ch : midi_channels) {
      int volume = (ch.c7_volume * master_volume) >> 8;
      if (volume > 127) volume = 127;
      ch.volume = volume;
    }
  }
  audio_flush_diagnostics();
}
