// world/level_link.cpp - level links: base64url, a small deflater and
// inflater, and the whole check of a received link.
#include "world/level_link.h"

#include <cstring>
#include <vector>

#include "world/world.h"

namespace {

// A character's position in this string is the 6-bit value it stands for; sextet maps characters
// back to the same positions.
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Returns -1 for every character outside the alphabet, including '=', which link_unbase64url
// strips before decoding.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Lengths and distances of RFC 1951, section 3.2.5.
const uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Entry i belongs to length symbol 257 + i: length_base[i] plus that many extra bits gives the
// length. The last entry, 258, takes no extra bits.
const uint8_t length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Entry d is distance code d; dist_base[d] plus dist_extra[d] extra bits gives a distance from 1
// to 32768.
const uint16_t dist_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// ---- deflate: fixed codes, greedy matches ----

struct bit_writer {
  byte_block out;
  // buffer holds count bits not yet written, lowest first; after each put fewer than 8 remain.
  uint32_t buffer = 0;
  int count = 0;
  void put(uint32_t bits, int n) {  // least significant bit first
    buffer |= bits << count;
    count += n;
    while (count >= 8) {
      out.push_back(static_cast<uint8_t>(buffer));
      buffer >>= 8;
      count -= 8;
    }
  }
  // Deflate sends Huffman codes top bit first while put sends the lowest bit first, so the code is
  // reversed before it goes out: the 3-bit code 110 goes in as 011.
  void put_code(uint32_t code, int n) {  // a Huffman code, most significant bit first
    uint32_t reversed = 0;
    for (int i = 0; i < n; ++i) reversed |= ((code >> i) & 1u) << (n - 1 - i);
    put(reversed, n);
  }
  void flush() {
    // A partial last byte is padded with zero bits.
    if (count > 0) out.push_back(static_cast<uint8_t>(buffer));
    buffer = 0;
    count = 0;
  }
};

// This is the fixed literal/length code. Symbols 0 to 143 take 8 bits from 0x30, 144 to 255 take 9
// bits from 0x190, 256 to 279 take 7 bits from 0, and 280 to 287 take 8 bits from 0xC0. For 'A'
// (65) the code is 0x71 in 8 bits.
void put_literal(bit_writer& w, int symbol) {
  if (symbol < 144)
    w.put_code(0x30 + static_cast<uint32_t>(symbol), 8);
  else if (symbol < 256)
    w.put_code(0x190 + static_cast<uint32_t>(symbol - 144), 9);
  else if (symbol < 280)
    w.put_code(static_cast<uint32_t>(symbol - 256), 7);
  else
    w.put_code(0xC0 + static_cast<uint32_t>(symbol - 280), 8);
}

void put_match(bit_writer& w, int length, int distance) {
  // Each scan finds the last base not above the value. Length 20 picks entry 12 (base 19), which
  // is symbol 269 with 1 in 2 extra bits. Distance 100 picks code 13 (base 97) with 3 in 5 extra
  // bits. Callers must pass lengths from 3 to 258 and distances from 1 to 32768.
  int i = 28;
  while (length_base[i] > length) --i;
  put_literal(w, 257 + i);
  w.put(static_cast<uint32_t>(length - length_base[i]), length_extra[i]);
  int d = 29;
  while (dist_base[d] > distance) --d;
  // Fixed distance codes are all 5 bits long and equal to the code number.
  w.put_code(static_cast<uint32_t>(d), 5);
  w.put(static_cast<uint32_t>(distance - dist_base[d]), dist_extra[d]);
}

// ---- inflate ----

struct bit_reader {
  const uint8_t* in;
  size_t size;
  size_t at = 0;
  uint32_t buffer = 0;
  int count = 0;
  bool ended = false;  // a read went past the end
  // Whole bytes are loaded only while fewer than n bits wait, so fewer than 8 bits stay buffered
  // after a read. At the end of input it sets ended and returns 0, so callers test ended rather
  // than the value. get(0) returns 0 without reading.
  uint32_t get(int n) {
    while (count < n) {
      if (at == size) {
        ended = true;
        return 0;
      }
      buffer |= static_cast<uint32_t>(in[at++]) << count;
      count += 8;
    }
    const uint32_t v = buffer & ((1u << n) - 1u);
    buffer >>= n;
    count -= n;
    return v;
  }
};

// A canonical Huffman code: how many codes of each length, and the symbols
// in code order.
struct huffman {
  // count[len] is the number of symbols with code length len; count[0] counts the unused symbols.
  int16_t count[16];
  int16_t symbol[288];
};

// Builds the code from the lengths. 0 complete, above 0 incomplete, below 0
// over-subscribed.
int build(huffman& h, const uint8_t* lengths, int n) {
  std::memset(h.count, 0, sizeof h.count);
  // Every length must be below 16, the size of count.
  for (int s = 0; s < n; ++s) ++h.count[lengths[s]];
  if (h.count[0] == n) return 0;
  int left = 1;
  // left is how many codes of the current length are still free: it doubles at each length and
  // drops by the symbols that use it. For lengths {2, 1, 3, 3} it goes 1, 1, 0, so that code is
  // complete.
  for (int len = 1; len < 16; ++len) {
    left <<= 1;
    left -= h.count[len];
    if (left < 0) return left;
  }
  int16_t offset[16];
  offset[1] = 0;
  // offset[len] is where the symbols of that length start in code order, and within one length the
  // symbols stay ascending. In the example this gives symbol 1 first, then 0, then 2 and 3.
  for (int len = 1; len < 15; ++len) offset[len + 1] = static_cast<int16_t>(offset[len] + h.count[len]);
  for (int s = 0; s < n; ++s)
    if (lengths[s] != 0) h.symbol[offset[lengths[s]]++] = static_cast<int16_t>(s);
  return left;
}

// The next symbol, or -1 for a code the table lacks or data that ended.
int decode(bit_reader& r, const huffman& h) {
  // Bits arrive one at a time, the code's top bit first. first is the first code of the current
  // length, and index is where that length's symbols start in symbol.
  int code = 0, first = 0, index = 0;
  for (int len = 1; len < 16; ++len) {
    code |= static_cast<int>(r.get(1));
    if (r.ended) return -1;
    const int count = h.count[len];
    // Codes of this length run from first to first + count - 1, so this asks whether code falls
    // below first + count.
    if (code - count < first) return h.symbol[index + (code - first)];
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  // Reached after fifteen bits without a match.
  return -1;
}

// Returns 0 at the end-of-block code, -1 for damaged data and -2 when the output would pass cap.
// Output of earlier blocks stays in out, so matches may reach back into it.
int inflate_codes(bit_reader& r, const huffman& lengths, const huffman& distances, size_t cap, byte_block& out) {
  for (;;) {
    const int symbol = decode(r, lengths);
    if (symbol < 0) return -1;
    if (symbol < 256) {
      if (out.size() >= cap) return -2;
      out.push_back(static_cast<uint8_t>(symbol));
      continue;
    }
    if (symbol == 256) return 0;
    const int li = symbol - 257;
    // Symbols 286 and 287 have no length.
    if (li >= 29) return -1;
    const size_t length = length_base[li] + r.get(length_extra[li]);
    const int di = decode(r, distances);
    if (di < 0 || di >= 30) return -1;
    const size_t distance = dist_base[di] + r.get(dist_extra[di]);
    // This also catches input that ran out while either set of extra bits was read, since get then
    // returned 0.
    if (r.ended || distance > out.size()) return -1;
    if (out.size() + length > cap) return -2;
    // Copying one byte at a time lets a match overlap its own output: distance 1 with length 5
    // repeats the last byte five times.
    for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
  }
}

int inflate_stored(bit_reader& r, size_t cap, byte_block& out) {
  // get keeps fewer than 8 bits buffered, all from the last byte read, so dropping them lands on
  // the next byte boundary.
  r.buffer = 0;  // to the byte boundary
  r.count = 0;
  if (r.size - r.at < 4) return -1;
  const unsigned length = r.in[r.at] | (r.in[r.at + 1] << 8);
  const unsigned check = r.in[r.at + 2] | (r.in[r.at + 3] << 8);
  r.at += 4;
  // The second 16-bit word must be the ones' complement of the first.
  if (length != (~check & 0xFFFFu)) return -1;
  if (r.size - r.at < length) return -1;
  if (out.size() + length > cap) return -2;
  out.insert(out.end(), r.in + r.at, r.in + r.at + length);
  r.at += length;
  return 0;
}

struct fixed_codes {
  huffman lengths, distances;
  fixed_codes() {
    uint8_t l[288];
    // These are the fixed literal/length code lengths, over the same ranges put_literal encodes.
    for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    build(lengths, l, 288);
    uint8_t d[30];
    std::memset(d, 5, sizeof d);
    // Thirty 5-bit codes do not fill all 32 slots, so build reports an incomplete code here; its
    // result is not checked.
    build(distances, d, 30);
  }
};

int inflate_fixed(bit_reader& r, size_t cap, byte_block& out) {
  static const fixed_codes codes;  // made once, on first use, from any thread
  return inflate_codes(r, codes.lengths, codes.distances, cap, out);
}

int inflate_dynamic(bit_reader& r, size_t cap, byte_block& out) {
  static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  // The header gives the literal/length count (257 to 286), the distance count (1 to 30) and how
  // many code-length lengths follow (4 to 19).
  const int nlen = static_cast<int>(r.get(5)) + 257;
  const int ndist = static_cast<int>(r.get(5)) + 1;
  const int ncode = static_cast<int>(r.get(4)) + 4;
  if (r.ended || nlen > 286 || ndist > 30) return -1;
  // One array holds the literal/length lengths and then the distance lengths, at most 316 entries.
  // Entries of the code-length code that are not sent stay 0.
  uint8_t lengths[320] = {};
  for (int i = 0; i < ncode; ++i) lengths[order[i]] = static_cast<uint8_t>(r.get(3));
  if (r.ended) return -1;
  huffman lencode, distcode;
  // The code-length code must be complete.
  if (build(lencode, lengths, 19) != 0) return -1;
  int index = 0;
  while (index < nlen + ndist) {
    int symbol = decode(r, lencode);
    if (symbol < 0) return -1;
    if (symbol < 16) {
      lengths[index++] = static_cast<uint8_t>(symbol);
      continue;
    }
    uint8_t len = 0;
    int repeat;
    // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11 to 138
    // zeros. A repeat may cross from the literal lengths into the distance lengths.
    if (symbol == 16) {
      if (index == 0) return -1;
      len = lengths[index - 1];
      repeat = 3 + static_cast<int>(r.get(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(r.get(3));
    } else {
      repeat = 11 + static_cast<int>(r.get(7));
    }
    if (r.ended || index + repeat > nlen + ndist) return -1;
    while (repeat--) lengths[index++] = len;
  }
  if (lengths[256] == 0) return -1;  // no end-of-block code
  int err = build(lencode, lengths, nlen);
  // An incomplete code is accepted only when it has exactly one code in use.
  if (err < 0 || (err > 0 && nlen - lencode.count[0] != 1)) return -1;
  // The distance lengths start right after the nlen literal/length entries.
  err = build(distcode, lengths + nlen, ndist);
  if (err < 0 || (err > 0 && ndist - distcode.count[0] != 1)) return -1;
  return inflate_codes(r, lencode, distcode, cap, out);
}

}  // namespace

std::string link_base64url(const uint8_t* bytes, size_t size) {
  std::string out;
  // Each 3 bytes become 4 characters, a trailing 2 bytes become 3 and a trailing byte becomes 2,
  // with no padding. So 4 bytes make 6 characters, which is what (4 * 4 + 2) / 3 reserves.
  out.reserve((size * 4 + 2) / 3);
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t a = bytes[i];
    const uint32_t b = i + 1 < size ? bytes[i + 1] : 0;
    const uint32_t c = i + 2 < size ? bytes[i + 2] : 0;
    const uint32_t v = (a << 16) | (b << 8) | c;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (i + 1 < size) out += alphabet[(v >> 6) & 63];
    if (i + 2 < size) out += alphabet[v & 63];
  }
  return out;
}

bool link_unbase64url(const char* text, size_t length, byte_block& out) {
  while (length > 0 && text[length - 1] == '=') --length;
  // Once the trailing '=' are dropped, one leftover character would hold only 6 bits, not a whole
  // byte. This failure returns before out is cleared.
  if (length % 4 == 1) return false;
  out.clear();
  out.reserve(length * 3 / 4);
  uint32_t v = 0;
  int bits = 0;
  for (size_t i = 0; i < length; ++i) {
    const int s = sextet(text[i]);
    if (s < 0) return false;
    v = (v << 6) | static_cast<uint32_t>(s);
    bits += 6;
    // A byte is emitted as soon as 8 bits wait: "QQ" gives 12 bits, which is the byte 0x41 with 4
    // bits left over. Bits left over at the end are dropped unchecked.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(v >> bits));
      v &= (1u << bits) - 1u;
    }
  }
  return true;
}

byte_block link_deflate(const uint8_t* bytes, size_t size) {
  constexpr size_t window = 32768;
  constexpr int min_match = 3, max_match = 258, max_chain = 64;
  constexpr int hash_size = 1 << 12;
  // head maps a 12-bit hash of three bytes to the latest position with that hash. previous links
  // each position to the one before it with the same hash, so a chain runs newest first.
  std::vector<int> head(hash_size, -1);
  std::vector<int> previous(size, -1);
  auto hash_at = [&](size_t i) {
    return static_cast<int>(((bytes[i] << 8) ^ (bytes[i + 1] << 4) ^ bytes[i + 2]) & (hash_size - 1));
  };
  auto insert = [&](size_t i) {
    // The last two positions are never inserted, because they have fewer than three bytes to hash.
    if (i + 2 >= size) return;
    const int h = hash_at(i);
    previous[i] = head[static_cast<size_t>(h)];
    head[static_cast<size_t>(h)] = static_cast<int>(i);
  };
  bit_writer w;
  // The block header, lowest bit first, is BFINAL 1 and then BTYPE 1 in two bits.
  w.put(1, 1);  // the last block
  w.put(1, 2);  // fixed codes
  size_t i = 0;
  while (i < size) {
    int best = 0, best_distance = 0;
    if (i + 2 < size) {
      int candidate = head[static_cast<size_t>(hash_at(i))];
      // At most 64 candidates are tried. A shared hash only makes a candidate, and its match
      // length is measured byte by byte. A candidate further back than 32768 ends the walk, since
      // the rest of the chain is older still.
      for (int chain = 0; candidate >= 0 && chain < max_chain; ++chain) {
        const size_t c = static_cast<size_t>(candidate);
        if (i - c > window) break;
        int n = 0;
        while (n < max_match && i + static_cast<size_t>(n) < size && bytes[c + static_cast<size_t>(n)] == bytes[i + static_cast<size_t>(n)]) ++n;
        // The strict test keeps the nearest of equally long matches.
        if (n > best) {
          best = n;
          best_distance = static_cast<int>(i - c);
        }
        candidate = previous[c];
      }
    }
    if (best >= min_match) {
      put_match(w, best, best_distance);
      // Every position a match covers is inserted so later bytes can refer into it.
      for (int k = 0; k < best; ++k) insert(i + static_cast<size_t>(k));
      i += static_cast<size_t>(best);
    } else {
      put_literal(w, bytes[i]);
      insert(i);
      ++i;
    }
  }
  // Empty input still gives a valid block holding only the end-of-block code.
  put_literal(w, 256);
  w.flush();
  return w.out;
}

int link_inflate(const uint8_t* bytes, size_t size, size_t cap, byte_block& out) {
  out.clear();
  bit_reader r{bytes, size};
  // Blocks are read until the one flagged last, and any bytes after it are ignored. cap limits the
  // total output of all blocks, and type 3 is rejected.
  for (;;) {
    const uint32_t last = r.get(1);
    const uint32_t type = r.get(2);
    if (r.ended) return -1;
    int result;
    if (type == 0)
      result = inflate_stored(r, cap, out);
    else if (type == 1)
      result = inflate_fixed(r, cap, out);
    else if (type == 2)
      result = inflate_dynamic(r, cap, out);
    else
      result = -1;
    if (result != 0) return result;
    if (last) return 0;
  }
}

std::string link_fragment(const std::string& text) {
  // link_text reverses this: it strips link_key, decodes the base64url and inflates the bytes.
  const byte_block packed = link_deflate(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return std::string(link_key) + link_base64url(packed.data(), packed.size());
}

bool link_text(const std::string& link, std::string& text, std::string& error) {
  // This first test bounds the whole link, leaving room for up to 4096 characters of address
  // before the fragment.
  if (link.size() > link_fragment_cap + 4096) {
    error = "The link is too long to hold a level.";
    return false;
  }
  const size_t hash = link.find('#');
  // A link without '#' is taken to be the fragment itself.
  const std::string fragment = hash == std::string::npos ? link : link.substr(hash + 1);
  const size_t key = std::strlen(link_key);
  // compare also fails when the fragment is shorter than the key.
  if (fragment.compare(0, key, link_key) != 0) {
    error = "The link holds no level (its address has no \"#level=\").";
    return false;
  }
  if (fragment.size() - key > link_fragment_cap) {
    error = "The link is too long to hold a level.";
    return false;
  }
  byte_block packed;
  if (!link_unbase64url(fragment.data() + key, fragment.size() - key, packed)) {
    error = "The link is damaged: it holds characters no level link has (was it cut short or changed?).";
    return false;
  }
  byte_block plain;
  const int r = link_inflate(packed.data(), packed.size(), link_text_cap, plain);
  // -2 means the unpacked text would pass link_text_cap; every other failure counts as damage.
  if (r == -2) {
    error = "The link's level is larger than 8 KB of text.";
    return false;
  }
  if (r != 0) {
    error = "The link is damaged: its level cannot be unpacked (was it cut short or changed?).";
    return false;
  }
  text.assign(plain.begin(), plain.end());
  return true;
}

bool link_loader_keeps(const lf_level& level, const byte_block& bytes, std::string& why) {
  // This does a trial load into the game's world tables and empties them afterwards whichever way
  // it goes, so it must not run while a level is in play.
  if (load_level(0, bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) {
    clear_world();
    level_outcome = 0;
    why = "the compiled level does not load";
    return false;
  }
  // Each record with a non-negative kind should fill one slot, so a count of filled slots below
  // this means the loader dropped objects.
  int expected = 0, kept = 0;
  for (const lf_node& n : level.nodes) expected += n.kind >= 0;
  for (const lf_rig& r : level.rigs) expected += r.kind >= 0;
  for (const lf_image& i : level.images) expected += i.kind >= 0;
  for (const lf_rope& r : level.ropes) expected += r.kind >= 0;
  for (int i = 0; i < node_count; ++i) kept += nodes[i] != nullptr;
  for (int i = 0; i < rig_count; ++i) kept += rigs[i] != nullptr;
  for (int i = 0; i < scene_image_count; ++i) kept += scene_images[i] != nullptr;
  for (int i = 0; i < rope_count; ++i) kept += ropes[i] != nullptr;
  clear_world();
  level_outcome = 0;
  if (kept == expected) return true;
  why = "the game's loader skips " + std::to_string(expected - kept) +
        " of its objects (a kind the game does not know, or a rope whose end was skipped)";
  return false;
}

// The checks run in order: unpack the link, parse the text, require a node, rig or rope (images
// alone are not enough), compile, then trial-load. On success out holds the text, the parsed level
// and its bytes.
bool link_open(const std::string& link, link_level& out, std::string& error) {
  out = link_level{};
  if (!link_text(link, out.text, error)) return false;
  std::string why;
  if (!lf_parse(out.text, out.level, why)) {
    error = "The link's level has an error on line " + why;
    return false;
  }
  if (out.level.nodes.empty() && out.level.rigs.empty() && out.level.ropes.empty()) {
    error = "The link's level is empty (no balls, pins, pots or ropes).";
    return false;
  }
  out.bytes = lf_compile(out.level);
  if (!link_loader_keeps(out.level, out.bytes, why)) {
    error = "The link's level cannot be played: " + why + ".";
    return false;
  }
  return true;
}

bool link_check_text(const std::string& text, link_level& out, std::string& error, bool* on_a_line) {
  out = link_level{};
  out.text = text;
  // on_a_line may be null; it becomes true only when the parse fails.
  if (on_a_line) *on_a_line = false;
  std::string why;
  if (!lf_parse(out.text, out.level, why)) {
    error = why;
    if (on_a_line) *on_a_line = true;  // the compiler's errors name their line
    return false;
  }
  if (out.level.nodes.empty() && out.level.rigs.empty() && out.level.ropes.empty()) {
    error = "holds no level (no nodes, rigs or ropes)";
    return false;
  }
  out.bytes = lf_compile(out.level);
  if (!link_loader_keeps(out.level, out.bytes, why)) {
    error = why;
    return false;
  }
  return true;
}
