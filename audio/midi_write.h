// audio/midi_write.h - writing Standard MIDI File bytes, for the song
// compiler, the tests and the benchmarks. The game itself only reads MIDI
// (audio/song.h), so this is a library of its own that the game does not link.
#pragma once

#include <cstdint>
#include <vector>

// Appends v as a variable-length quantity: seven bits a byte, the most
// significant group first, every byte but the last with its top bit set
// (0 is one byte 0x00; 0x80 is 0x81 0x00). v must be below 2^28, the largest
// a MIDI file allows.
void midi_put_vlq(std::vector<uint8_t>& out, uint32_t v);
