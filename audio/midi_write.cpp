/*
 * Collects seven-bit groups low first, then appends them high first with continuation bits.
 */
#include "audio/midi_write.h"

void midi_put_vlq(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n--) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}
