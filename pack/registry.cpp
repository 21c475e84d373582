// pack/registry.cpp - pack parser and resource registry.
#include "pack/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/check.h"
#include "base/file.h"
#include "base/log.h"

// Holds the one registry while it exists; the free getres below returns nullptr whenever it is
// null.
zu_packsystem* g_registry = nullptr;

namespace {

// Byte i of a type code, counting from the lowest byte, as a char; the log lines call it with i
// from 0 to 3 to print the four letters of a tag.
char tag_char(uint32_t code, int i) {
  const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
  return c;
}

// Stepped binary search over `n` records for which cmp(i) gives the sign of
// (key - record i). Returns the index found, or -1.
template <typename Compare>
int32_t stepped_search(int32_t n, int32_t first_step, Compare cmp) {
  // No records means nothing to find; this also keeps the loop below from running on an empty
  // range.
  if (n <= 0) return -1;
  int32_t base = 0;
  int32_t remaining = n;
  int32_t s = first_step;
  // Each round probes base + s while that stays inside the remaining range. A key above the probe
  // moves base up by s, a key below keeps base, and s halves either way. At s = 0 the probe is
  // base itself, the last candidate, so a miss there ends the search. Example, n = 5, first step
  // 4, key at index 3: probe 4 (key below), then s = 2 probes 2 (key above, base 2, remaining 3),
  // then s = 1 probes 3 and matches.
  for (;;) {
    if (s < remaining) {
      const int c = cmp(base + s);
      if (c == 0) return base + s;
      if (s == 0) return -1;
      if (c > 0) {
        base += s;
        remaining -= s;
      }
    }
    s /= 2;
  }
}

// Relies on the parser having sorted entries by this same strcmp order. With several entries of
// one name, it returns whichever of them the probes reach first.
int32_t find_name(const std::vector<zu_packres>& entries, const char* name) {
  const int32_t n = static_cast<int32_t>(entries.size());
  return stepped_search(n, search_step(n), [&](int32_t i) {
    const int c = std::strcmp(name, entries[static_cast<size_t>(i)].name.c_str());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  });
}

// True only when all n bytes arrived; a short read at end of file and a read error both give
// false.
bool read_exact(FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }

}  // namespace

// Example: n = 5 gives 4 and n = 4 gives 2, so for n of 2 or more the first probe of
// stepped_search lands inside the n records.
int32_t search_step(int32_t n) {
  if (n <= 0) return 0;
  if (n <= 2) return 1;
  int32_t s = 1;
  while (s * 2 < n) s *= 2;
  return s;
}

// ---- zu_packparser -------------------------------------------------------

namespace {

// The chunk headers of a pack, read through a small window of the file
// with positioned reads: a run of small chunks costs one read per window,
// a large chunk's data is jumped over without reading it (and without
// read-ahead, which would read the data all the same). `file_size` bounds
// every request.
struct header_reader {
  // A descriptor borrowed from the parser's FILE; the reader never closes it.
  int fd;
  uint64_t file_size;
  static constexpr size_t window_bytes = 1024;  // a header and the longest name fit
  uint8_t window[window_bytes];
  // start is the file position of window[0] and length the number of valid bytes held from there;
  // length 0 means the window holds nothing.
  uint64_t start = 0;
  size_t length = 0;

  // The random-access advice lasts only as long as the reader. The destructor puts back the normal
  // pattern, because resource data is later read through the FILE on the same descriptor.
  header_reader(int file, uint64_t size) : fd(file), file_size(size) {
#if defined(POSIX_FADV_RANDOM)
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
#endif
  }
  ~header_reader() {
#if defined(POSIX_FADV_NORMAL)
    posix_fadvise(fd, 0, 0, POSIX_FADV_NORMAL);
#endif
  }
  header_reader(const header_reader&) = delete;
  header_reader& operator=(const header_reader&) = delete;

  // The `n` bytes at `pos` (n <= window_bytes), or nullptr when they cannot
  // be read (the caller has checked that they lie inside the file).
  const uint8_t* at(uint64_t pos, size_t n) {
    // A request that lies wholly inside the current window is served without any read.
    if (pos >= start && pos + n <= start + length) return window + (pos - start);
    // pread cannot take a position beyond off_t, so such a position counts as unreadable.
    if (pos > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return nullptr;
    start = pos;
    length = 0;
    // The refill starts at pos and asks for a full window, so the next headers and names usually
    // come from the same read. It loops only until the n bytes needed are in. A read of 0 (end of
    // file) or an error other than EINTR gives nullptr. A read of 0 leaves errno untouched, which
    // the constructor reports as a file shorter than it was.
    while (length < n) {
      const ssize_t got = pread(fd, window + length, window_bytes - length, static_cast<off_t>(pos + length));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return nullptr;
      length += static_cast<size_t>(got);
    }
    return window;
  }
};

// Whether a tag is four printable ASCII characters, as every chunk's is.
bool tag_is_text(const uint8_t* t) {
  // Zero bytes fail this test, which is how the constructor tells a zero-filled tail from a real
  // chunk.
  for (int i = 0; i < 4; ++i)
    if (t[i] < 0x20 || t[i] > 0x7E) return false;
  return true;
}

std::string offset_text(uint64_t pos) { return "offset " + std::to_string(pos); }

}  // namespace

// Walks the chunks from offset 0 to the end of the file. For each chunk it reads the 9-byte header
// (4-byte tag, 4-byte data size, 1-byte name length), then the name, checks the data's extent, and
// jumps straight to the next chunk. Chunks of registered types become entries, which are sorted by
// name at the end for find_name.
zu_packparser::zu_packparser(zu_packsystem* reg, const char* file_path)
    : registry(reg), file(nullptr), error(0), header{}, path(file_path ? file_path : ""), fault() {
  const char* why = nullptr;
  // On failure, why receives the reason that the log line below reports.
  file = open_regular_file(file_path, &why);
  if (!file) {
    error = -1;
    log_message(log_error, "ERROR[zu_packparser::zu_packparser()]:");
    log_message(log_error, "  Couldn't Open %s: %s", file_path, why);
    return;
  }
  log_message(log_info, "Parsing Pack:%s", file_path);
  // header stays all zero when the pack has no PFHD chunk, and bytes past a short PFHD chunk stay
  // zero.
  std::memset(header, 0, sizeof header);

  // The first fault ends the walk; the whole chunks before it stay indexed.
  auto damaged = [&](const std::string& what) {
    error = -2;
    fault = what;
    log_message(log_error, "ERROR: %s is damaged: %s", file_path, what.c_str());
  };
  // The size from fstat bounds every request, so the window never reads past what the file held
  // when it was opened.
  struct stat info;
  if (fstat(fileno(file), &info) != 0) {
    damaged(std::string("it cannot be read: ") + std::strerror(errno));
    return;
  }
  const uint64_t file_size = static_cast<uint64_t>(info.st_size);
  header_reader reader(fileno(file), file_size);
  uint64_t pos = 0;
  int64_t chunks = 0;
  while (pos < file_size) {
    // The cap is tested before counting, so exactly pack_chunks_max chunks are accepted and the
    // start of one more is refused.
    if (chunks == pack_chunks_max) {
      damaged("it holds more than " + std::to_string(pack_chunks_max) + " chunks (" + offset_text(pos) + ")");
      break;
    }
    ++chunks;
    // Written as a difference rather than pos + 9, which cannot wrap; fewer than 9 bytes left
    // cannot hold a header.
    if (file_size - pos < 9) {
      damaged("a chunk header is cut short at " + offset_text(pos));
      break;
    }
    // Cleared so that a nullptr from at with errno still 0 means the file ended early (it shrank
    // after fstat), not that a read failed.
    errno = 0;
    const uint8_t* head = reader.at(pos, 9);
    if (!head) {
      damaged("it cannot be read at " + offset_text(pos) + ": " +
              (errno != 0 ? std::strerror(errno) : "it is shorter than it was"));
      break;
    }
    if (!tag_is_text(head)) {
      // Nine zero bytes point to a zero-filled tail, which gets its own message; any other
      // non-text tag is reported as a bad tag.
      if (read_u32le(head) == 0 && read_u32le(head + 4) == 0 && head[8] == 0)
        damaged("it is zeros from " + offset_text(pos) + " on, where a chunk should start (a copy cut short?)");
      else
        damaged("the chunk at " + offset_text(pos) + " has no tag of four letters");
      break;
    }
    const uint32_t tag = read_u32le(head);
    const uint32_t size = read_u32le(head + 4);
    // n counts the stored name bytes with their terminating zero, as append_chunk writes them; 0
    // means no name bytes at all.
    const uint32_t n = head[8];
    char name[256] = {};
    if (n > 0) {
      // The bound is written as a remainder so it cannot overflow. Name bytes running past the
      // file leave bytes null.
      const uint8_t* bytes = file_size - pos - 9 >= n ? reader.at(pos + 9, n) : nullptr;
      if (!bytes) {
        damaged("a chunk name is cut short at " + offset_text(pos));
        break;
      }
      std::memcpy(name, bytes, n);
      name[n - 1] = '\0';  // a name always ends inside the buffer
    }
    // chunk_data_offset(n) gives where the data starts relative to the chunk start, past the
    // header, the name and the name's padding.
    const uint64_t data_offset = pos + chunk_data_offset(n);
    // The second test keeps every data end within 32 bits, because entries store offset as
    // uint32_t. size is at most 0xFFFFFFFF, so the 64-bit sum cannot wrap.
    if (data_offset + size > file_size || data_offset + size > 0xFFFFFFFFull) {
      damaged("chunk \"" + std::string(name) + "\" at " + offset_text(pos) + " claims " + std::to_string(size) +
              " bytes, past the end of the file (" + std::to_string(file_size) + " bytes)");
      break;
    }

    // Types are looked up in the registry as it stands now. A chunk of a code not yet registered
    // is only logged as a warning, and pos still moves past it.
    const zu_restype* type = reg->findtype(tag);
    if (type) {
      log_message(log_info, "   %c%c%c%c %s", tag_char(tag, 0), tag_char(tag, 1),
                  tag_char(tag, 2), tag_char(tag, 3), name);
      // The type record is copied into the entry, so later registrations cannot change it; raw and
      // object start null.
      entries.push_back(zu_packres{this, tag, *type, name, size,
                                   static_cast<uint32_t>(data_offset), nullptr, nullptr});
    } else {
      log_message(log_warning, "   %c%c%c%c %s", tag_char(tag, 0), tag_char(tag, 1),
                  tag_char(tag, 2), tag_char(tag, 3), name);
    }
    // Example: a 20-byte PFHD copies 20 bytes and leaves the rest of header untouched, while a
    // 100-byte one fills all 64.
    if (tag == type_pfhd && size > 0) {
      const size_t take = size < sizeof header ? size : sizeof header;
      const uint8_t* bytes = reader.at(data_offset, take);
      if (!bytes) {
        damaged("the pack header at " + offset_text(pos) + " cannot be read");
        break;
      }
      std::memcpy(header, bytes, take);
    }
    // chunk_data_padding skips the same padding append_chunk writes after the data, landing on the
    // next chunk's tag.
    pos = data_offset + size + chunk_data_padding(size);
  }

  // Stable, so entries of one name keep their file order; find_name and getmultiple depend on this
  // order.
  std::stable_sort(entries.begin(), entries.end(), [](const zu_packres& a, const zu_packres& b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
}

zu_packparser::~zu_packparser() {
  // Each resource is released, through its unload routine when it has one, before the file closes.
  for (zu_packres& r : entries) freeres(&r);
  if (file) std::fclose(file);
}

// ---- zu_packsystem -------------------------------------------------------

zu_packsystem::zu_packsystem() {
  // PFHD and RAWD get records without routines. Their chunks are therefore indexed and getdata can
  // read them, while loadall and getobject never make objects for them.
  addtype(type_pfhd, nullptr, nullptr);
  addtype(type_rawd, nullptr, nullptr);
}

zu_packsystem::~zu_packsystem() {
  // Deleting a parser releases each of its resources through freeres.
  for (int i = 0; i < count_; ++i) {
    delete packs_[i];
    packs_[i] = nullptr;
  }
  count_ = 0;
}

void zu_packsystem::addtype(uint32_t code, zu_resfn load, zu_resfn unload) {
  // A full table logs and drops the type, so chunks of that code are later skipped as unknown.
  if (type_count_ >= max_types) {
    log_message(log_error, "zu_packsystem::addtype() type table full");
    return;
  }
  types_[type_count_++] = zu_restype{code, load, unload};
  TALVEX_ASSERT(type_count_ <= max_types);
  // The step is recomputed for the new count and the table is re-sorted by code after every
  // insert, since findtype's search needs both. Registering a code twice keeps both records, and
  // findtype may land on either of them.
  type_step_ = search_step(type_count_);
  std::stable_sort(types_, types_ + type_count_,
                   [](const zu_restype& a, const zu_restype& b) { return a.code < b.code; });
}

const zu_restype* zu_packsystem::findtype(uint32_t code) const {
  const int32_t i = stepped_search(type_count_, type_step_, [&](int32_t k) {
    const uint32_t c = types_[k].code;
    return code < c ? -1 : (code > c ? 1 : 0);
  });
  // stepped_search only returns an index it probed, so a found index is always inside the table.
  TALVEX_ASSERT(i < type_count_);
  return i < 0 ? nullptr : &types_[i];
}

int zu_packsystem::addpack(const char* path) {
  if (count_ >= max_packs) {
    log_message(log_error, "zu_packsystem::addpack() too many packs");
    return -1;
  }
  zu_packparser* p = new zu_packparser(this, path);
  // A damaged pack (error -2) has indexed entries, but it is deleted here all the same. Only packs
  // parsed without error join the table.
  if (p->error) {
    const int32_t e = p->error;
    delete p;
    return e;
  }
  TALVEX_ASSERT(count_ < max_packs && !packs_[count_]);
  packs_[count_++] = p;
  return 0;
}

void zu_packsystem::loadall() {
  for (int i = 0; i < count_; ++i) {
    zu_packparser* p = packs_[i];
    TALVEX_ASSERT(p);
    // The pack is read once, front to back: every resource still to be made
    // is read, in file order, into one buffer that each next one reuses,
    // and made from there (fresh memory for each resource's bytes would
    // cost more than the read). Whatever that leaves (a failed read) goes
    // the usual way through getobject.
    std::vector<zu_packres*> order;
    // The size of the largest resource still to be made, which sizes the one shared buffer.
    size_t largest = 0;
    for (zu_packres& r : p->entries) {
      // Skipped: entries already made, entries whose raw bytes are already held, and types without
      // a load routine.
      if (r.object || r.raw || !r.restype.load) continue;
      order.push_back(&r);
      if (r.size > largest) largest = r.size;
    }
    // Sorted by file offset, so the reads move forward through the file in a single pass.
    std::sort(order.begin(), order.end(), [](const zu_packres* a, const zu_packres* b) { return a->offset < b->offset; });
    // At least one byte, so a pack of empty resources still gets a buffer. A failed allocation is
    // left to the getobject pass below.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[largest ? largest : 1]);
    for (zu_packres* r : order) {
      // The first failed seek or read stops this pass for the whole pack.
      if (!buffer || std::fseek(p->file, static_cast<long>(r->offset), SEEK_SET) != 0 ||
          !read_exact(p->file, buffer.get(), r->size))
        break;
      // raw points at the shared buffer only while load runs. getdata hands the buffer out without
      // reading, and raw is cleared before freeres could free memory it did not allocate.
      r->raw = buffer.get();
      r->restype.load(r);
      r->raw = nullptr;
    }
    // Makes whatever the pass above left, each resource through its own read; getobject skips the
    // ones already made.
    for (zu_packres& r : p->entries) getobject(&r);
  }
}

zu_packres* zu_packsystem::getres(uint32_t code, const char* name) {
  // Packs are searched in the order they were added, so an earlier pack wins for a name that
  // several packs hold.
  for (int i = 0; i < count_; ++i) {
    auto& entries = packs_[i]->entries;
    const int32_t k = find_name(entries, name);
    if (k < 0) continue;
    TALVEX_ASSERT(static_cast<size_t>(k) < entries.size());
    zu_packres* r = &entries[static_cast<size_t>(k)];
    // Only the entry the name search lands on is checked against code; if its type differs, the
    // search moves on to the next pack.
    if (code == 0 || r->type == code) return r;
  }
  log_message(log_warning, "WARNING:zu_packsystem::getres() %s[%c%c%c%c] Not Found.", name,
              tag_char(code, 0), tag_char(code, 1), tag_char(code, 2), tag_char(code, 3));
  return nullptr;
}

int zu_packsystem::getmultiple(uint32_t code, const char* name, std::vector<zu_packres*>& out) {
  int count = 0;
  for (int i = 0; i < count_; ++i) {
    auto& entries = packs_[i]->entries;
    const int32_t k = find_name(entries, name);
    if (k < 0) continue;
    const int32_t n = static_cast<int32_t>(entries.size());
    // Scans forward from the hit to the end of the run of equal names, then backward from just
    // before it. out therefore gets the hit, the entries after it, and then the entries before it
    // in reverse order.
    for (int32_t j = k; j < n && entries[static_cast<size_t>(j)].name == name; ++j) {
      out.push_back(&entries[static_cast<size_t>(j)]);
      ++count;
    }
    for (int32_t j = k - 1; j >= 0 && entries[static_cast<size_t>(j)].name == name; --j) {
      out.push_back(&entries[static_cast<size_t>(j)]);
      ++count;
    }
  }
  if (count == 0)
    log_message(log_warning, "WARNING:zu_packsystem::getmultiple() %s[%c%c%c%c] Not Found.", name,
                tag_char(code, 0), tag_char(code, 1), tag_char(code, 2), tag_char(code, 3));
  return count;
}

// ---- resources -----------------------------------------------------------

zu_packres* getres(uint32_t code, const char* name) {
  return g_registry ? g_registry->getres(code, name) : nullptr;
}

uint8_t* getdata(zu_packres* r) {
  if (!r) return nullptr;
  if (!r->raw) {
    // Allocates one byte for an empty resource, so malloc is never asked for 0 and a non-null raw
    // still marks the bytes as read.
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(r->size ? r->size : 1));
    if (!bytes) return nullptr;
    // All resources of a pack share one FILE, so every read seeks to the resource's own offset
    // first.
    FILE* f = r->pack->file;
    if (std::fseek(f, static_cast<long>(r->offset), SEEK_SET) != 0 ||
        std::fread(bytes, 1, r->size, f) != r->size) {
      log_message(log_error, "getdata(%s): read failed", r->name.c_str());
      std::free(bytes);
      return nullptr;
    }
    // The bytes stay cached in raw until freeres or getobject frees them.
    r->raw = bytes;
  }
  return r->raw;
}

void* getobject(zu_packres* r) {
  if (!r) return nullptr;
  // An object is made only once; a non-null object is returned as it is. A load routine that
  // leaves object null is tried again on the next call.
  if (!r->object && r->restype.load) {
    if (getdata(r)) {
      r->restype.load(r);
      // The raw bytes live only for the load. Bytes that getdata had read earlier for another
      // caller are freed here as well.
      std::free(r->raw);
      r->raw = nullptr;
    }
  }
  return r->object;
}

void freeres(zu_packres* r) {
  if (!r) return;
  // Raw bytes go first, whether or not an object exists.
  std::free(r->raw);
  r->raw = nullptr;
  if (!r->object) return;
  // The unload routine clears the field itself, under whatever lock guards
  // its readers (samples: the audio lock, as the device thread reads them).
  if (r->restype.unload)
    r->restype.unload(r);
  else
    r->object = nullptr;
}
