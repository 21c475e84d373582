// audio/synth.cpp - channels, notes, the echo and the master music volume.
#include "audio/synth.h"

#include <mutex>

#include "audio/audio.h"
#include "audio/midimap.h"
#include "audio/sample.h"
#include "audio/shared.h"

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

// Removes the note in slot i: the last note moves into its place.
void remove_note(channel& ch, int i) {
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

// Adds a term, cut to 16 bits, to a sample with 16-bit wrap-around, counting wraps.
inline int16_t add_wrap(int16_t a, int32_t term, uint64_t& wraps) {
  const int32_t sum = a + static_cast<int16_t>(term);
  const int16_t out = static_cast<int16_t>(sum);
  wraps += out != sum;
  return out;
}

// A note of a one-shot instrument: plays to the sample's end. Returns
// whether it ended.
bool play_once(note& nt, int step, const int16_t* data, int frames, int chvol, int n,
               int16_t* span, uint64_t& wraps) {
  const int end = frames << 8;
  int pos = nt.position;
  if (pos >= end) return true;
  // Output samples before the position passes the end.
  const int64_t left = (static_cast<int64_t>(end - pos) + step - 1) / step;
  const int m = left < n ? static_cast<int>(left) : n;
  const int vol = nt.volume;
  for (int j = 0; j < m; ++j) {
    int32_t t = (data[pos >> 8] * vol) >> 7;
    t = (t * chvol) >> 7;
    span[j] = add_wrap(span[j], t, wraps);
    pos += step;
  }
  nt.position = pos;
  return pos >= end;
}

// A note of a repeat instrument: loops while held, slides its volume.
// Returns whether it ended (silent or past the sample's end).
bool play_repeat(note& nt, int step, const int16_t* data, int frames, const instrument& in,
                 int chvol, int n, int16_t* span, uint64_t& wraps) {
  const int end = frames << 8;
  const int loop_end = in.loop_end;
  const int loop_back = (in.loop_end - in.loop_start) * 256;
  int pos = nt.position;
  int vol = nt.volume;
  const int target = nt.volume_target;
  const bool held = !nt.released;
  for (int j = 0; j < n; ++j) {
    if (pos >= end) break;
    int32_t t = (data[pos >> 8] * vol) >> 7;
    t = (t * chvol) >> 7;
    span[j] = add_wrap(span[j], t, wraps);
    pos += step;
    if ((pos >> 8) >= loop_end && held) pos -= loop_back;
    if (vol - 4 > target)
      vol -= 4;
    else if (vol + 4 < target)
      vol += 4;
    else
      vol = target;
  }
  nt.position = pos;
  nt.volume = vol;
  return vol == 0 || pos >= end;
}

void echo(int n, int16_t* span, uint64_t& wraps) {
  int w = echo_write;
  for (int j = 0; j < n; ++j) {
    echo_history[w] = span[j];
    int16_t s = span[j];
    for (const echo_tap& tap : echo_taps)
      s = add_wrap(s, (echo_history[(w - tap.delay) & (echo_length - 1)] * tap.gain) >> 8,
                   wraps);
    span[j] = static_cast<int16_t>(s >> 3);
    w = (w + 1) & (echo_length - 1);
  }
  echo_write = w;
}

}  // namespace

void zu_midi_synth(int n, int16_t* span) {
  if (n < 0) n = 0;
  uint64_t wraps = 0;
  for (channel& ch : midi_channels) {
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
      const bool ended = repeat ? play_repeat(nt, step, data, frames, in, ch.volume, n, span, wraps)
                                : play_once(nt, step, data, frames, ch.volume, n, span, wraps);
      if (ended)
        remove_note(ch, i);  // slot i now holds the last note, not yet mixed
      else
        ++i;
    }
  }
  echo(n, span, wraps);
  synth_wrap_count += wraps;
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
