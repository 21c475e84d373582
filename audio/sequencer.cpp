// audio/sequencer.cpp - reading the song's events at their times and
// applying them to the channels.
#include <climits>

#include "audio/midimap.h"
#include "audio/shared.h"
#include "base/check.h"
#include "audio/song.h"
#include "audio/synth.h"

namespace {

// Reads bytes of the song; a read at or past the end of the data yields -1,
// does not advance and marks the read as run out.
struct song_reader {
  song_state& s;
  bool out = false;

  int byte() {
    if (s.position < 0 || s.position >= s.size) {
      out = true;
      return -1;
    }
    return s.data[static_cast<size_t>(s.position++)];
  }
  // A variable-length quantity: 7 bits per byte, top bit set on all but the last.
  uint32_t quantity() {
    uint32_t v = 0;
    for (;;) {
      const int b = byte();
      if (b < 0) return 0;
      v = (v << 7) | static_cast<uint32_t>(b & 0x7F);
      if (!(b & 0x80)) return v;
    }
  }
  // Skips `length` bytes; running past the end counts as running out.
  void skip(uint32_t length) {
    if (length > static_cast<uint32_t>(s.size - s.position)) {
      out = true;
      return;
    }
    s.position += static_cast<int>(length);
  }
};

// The track starts again, unless the pass now ending yielded no event or
// took no time: such a track would loop without end, so the song stops.
void end_of_track(song_state& s) {
  if (s.pass_events == 0 || !s.pass_time) {
    s.position = -1;
    return;
  }
  s.position = s.track_start;
  s.pass_events = 0;
  s.pass_time = false;
}

void note_off(channel& ch, int key) {
  if (key > 127) return;
  const uint8_t slot = ch.key_map[key];
  if (slot == no_note) return;
  TALVEX_ASSERT(slot < ch.note_count);
  ch.notes[slot].released = 1;
  ch.key_map[key] = no_note;
}

void note_on(channel& ch, int key, int velocity) {
  if (key > 127) return;  // outside the pitch table and the key map
  const instrument& in = instrument_for(ch.program);
  if (in.flags & instrument_repeat) {
    const uint8_t slot = ch.key_map[key];
    if (slot != no_note) {
      // The held note goes on; only its volume slides to the new velocity.
      ch.notes[slot].volume_target = velocity;
      ch.notes[slot].released = 0;
      return;
    }
    if (ch.note_count >= max_notes) return;
    ch.key_map[key] = static_cast<uint8_t>(ch.note_count);
  } else if (ch.note_count >= max_notes) {
    return;
  }
  TALVEX_ASSERT(ch.note_count >= 0 && ch.note_count < max_notes);
  ch.notes[ch.note_count++] = note{0, key, velocity, velocity, 0};
}

void set_tempo(song_state& s, uint32_t microseconds) {
  const int division = s.division > 0 ? s.division : 96;
  s.samples_per_tick = static_cast<int>(microseconds / static_cast<uint32_t>(division * 45));
}

// Reads one event at the play position and applies it.
void apply_event(song_state& s) {
  song_reader r{s};
  const int first = r.byte();
  if (r.out) return end_of_track(s);
  int status = first;
  if (first < 128) {
    --s.position;  // a data byte: the running status applies
    status = s.running_status;
    if (status < 0) return;  // no status yet: dropped, the byte is read as a delta time
  }
  s.running_status = status;
  channel& ch = midi_channels[status & 0x0F];
  switch (status & 0xF0) {
    case 0x80: {
      const int key = r.byte();
      r.byte();
      if (r.out) return end_of_track(s);
      note_off(ch, key);
      break;
    }
    case 0x90: {
      const int key = r.byte();
      const int velocity = r.byte();
      if (r.out) return end_of_track(s);
      note_on(ch, key, velocity);
      break;
    }
    case 0xA0:
      r.byte();
      r.byte();
      break;
    case 0xB0: {
      const int controller = r.byte();
      const int value = r.byte();
      if (r.out) return end_of_track(s);
      if (controller == 7) {
        ch.c7_volume = value;
        ch.volume = (value * master_volume) >> 8;
      }
      break;
    }
    case 0xC0: {
      const int program = r.byte();
      if (r.out) return end_of_track(s);
      ch.program = program;
      if (!instrument_for(program).sample) audio_defer_no_sample(program);
      break;
    }
    case 0xD0:
      r.byte();
      break;
    case 0xE0: {
      const int low = r.byte();
      const int high = r.byte();
      if (r.out) return end_of_track(s);
      ch.pitch_bend = ((low + (high - 64) * 128) >> 2) + 0x8000;
      break;
    }
    default:
      if (status == 0xF0 || status == 0xF7) {
        r.skip(r.quantity());
      } else if (status == 0xFF) {
        const int type = r.byte();
        if (r.out) return end_of_track(s);
        if (type == 0x2F) return end_of_track(s);  // its length byte is not read
        const uint32_t length = r.quantity();
        if (r.out) return end_of_track(s);
        const int data = s.position;
        r.skip(length);
        if (!r.out && type == 0x51 && length >= 3) {
          const uint8_t* t = &s.data[static_cast<size_t>(data)];
          set_tempo(s, (static_cast<uint32_t>(t[0]) << 16) | (t[1] << 8) | t[2]);
        }
      }
      // Other system statuses are dropped without reading a data byte.
      break;
  }
  if (r.out) return end_of_track(s);
  ++s.pass_events;
}

}  // namespace

void zu_midi_render(int n, int16_t* block) {
  song_state& s = g_song;
  if (s.position < 0) return;
  while (n > 0) {
    int wait = s.pending_wait;
    if (wait == 0) {
      song_reader r{s};
      const uint32_t delta = r.quantity();
      if (r.out) {
        end_of_track(s);
        if (s.position < 0) return;
        continue;
      }
      const int64_t samples = static_cast<int64_t>(delta) * s.samples_per_tick;
      wait = samples > INT_MAX ? INT_MAX : static_cast<int>(samples);
      if (wait > 0) s.pass_time = true;
    }
    if (wait > n) {
      zu_midi_synth(n, block);
      s.pending_wait = wait - n;
      return;
    }
    s.pending_wait = 0;
    zu_midi_synth(wait, block);
    block += wait;
    n -= wait;
    apply_event(s);
    if (s.position < 0) return;
  }
}
