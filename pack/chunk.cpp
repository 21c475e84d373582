// pack/chunk.cpp - the in-memory chunk reader.
#include "pack/chunk.h"

int nextchunk(zu_chunkreader* r, uint32_t* tag, const char** name, uint32_t* size,
              const uint8_t** data) {
  if (r->offset >= r->size) return 0;
  // Work in 64 bits so a huge size field cannot wrap past the checks.
  const uint64_t start = r->offset;
  const uint64_t avail = r->size;
  if (start + 9 > avail) return 0;
  const uint8_t* p = r->base + start;
  const uint32_t n = p[8];
  const uint64_t data_at = start + chunk_data_offset(n);
  const uint32_t len = read_u32le(p + 4);
  if (data_at > avail || data_at + len > avail) return 0;
  uint64_t next = data_at + len + chunk_data_padding(len);
  if (next > avail) next = avail;  // trailing padding may be cut at the block's end
  *tag = read_u32le(p);
  *name = reinterpret_cast<const char*>(p + 9);
  *size = len;
  *data = r->base + data_at;
  r->offset = static_cast<uint32_t>(next);
  return 1;
}
