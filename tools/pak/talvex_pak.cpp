// talvex-pak - list, extract and build resource packs.
//
//   talvex-pak list FILE
//   talvex-pak extract FILE TYPE NAME OUT
//   talvex-pak build OUT DIR        (packs every DIR/NAME.TYPE file, sorted)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/chunk.h"
#include "pack/writer.h"

namespace {

// Prints the synopsis to stderr and returns 2, the status every malformed command line gets, kept
// apart from the 1 of a failed read or write.
int usage() {
  std::fprintf(stderr,
               "usage: talvex-pak list FILE\n"
               "       talvex-pak extract FILE TYPE NAME OUT\n"
               "       talvex-pak build OUT DIR\n");
  return 2;
}

// One top-level chunk as scan finds it; offset and size point into the byte_block that was
// scanned, so an entry means something only while that buffer lives.
struct entry {
  uint32_t tag;
  std::string name;
  uint32_t size;
  uint32_t offset;
};

// Walks the top-level chunks of a pack file held in memory. False when the
// file ends inside a chunk (the whole chunks before it are listed).
bool scan(const byte_block& bytes, std::vector<entry>& out) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    // Nine bytes are the fixed part read below: tag at 0, size at 4, name length byte at 8.
    if (pos + 9 > bytes.size()) return false;
    const uint8_t* p = bytes.data() + pos;
    const uint32_t n = p[8];
    const uint64_t data = pos + chunk_data_offset(n);
    const uint32_t size = read_u32le(p + 4);
    // data is 64-bit, so a huge size from a damaged header cannot wrap this check around.
    if (data + size > bytes.size()) return false;
    // The length byte counts one more than the name's characters; a length of 0 gives an empty
    // name.
    std::string name(reinterpret_cast<const char*>(p + 9), n ? n - 1 : 0);
    // Cuts the name at its first NUL byte, so bytes after a terminator never reach the comparison
    // in cmd_extract.
    name = name.c_str();
    out.push_back(entry{read_u32le(p), name, size, static_cast<uint32_t>(data)});
    pos = static_cast<size_t>(data + size + chunk_data_padding(size));
  }
  return true;
}

std::string tag_text(uint32_t t) {
  std::string s(4, ' ');
  // Lowest byte first, so the tag reads as its bytes lie in the file: bytes 'S','A','M','P' give
  // read_u32le 0x504D4153, which turns back into "SAMP".
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((t >> (8 * i)) & 0xFF);
  return s;
}

int cmd_list(const char* file) {
  byte_block bytes;
  if (!read_file(file, bytes)) {
    std::fprintf(stderr, "talvex-pak: cannot read %s\n", file);
    return 1;
  }
  std::vector<entry> entries;
  // The entries found are printed even for a truncated file, and the failure is then reported with
  // status 1.
  const bool whole = scan(bytes, entries);
  for (const entry& e : entries)
    std::printf("%s %s %u\n", tag_text(e.tag).c_str(), e.name.c_str(), e.size);
  if (!whole) {
    std::fprintf(stderr, "talvex-pak: %s ends inside a chunk\n", file);
    return 1;
  }
  return 0;
}

int cmd_extract(const char* file, const char* type, const char* name, const char* out) {
  // A tag is exactly four characters; anything else is a usage error before the file is read.
  if (std::strlen(type) != 4) return usage();
  byte_block bytes;
  if (!read_file(file, bytes)) {
    std::fprintf(stderr, "talvex-pak: cannot read %s\n", file);
    return 1;
  }
  std::vector<entry> entries;
  if (!scan(bytes, entries)) {
    std::fprintf(stderr, "talvex-pak: %s ends inside a chunk\n", file);
    return 1;
  }
  for (const entry& e : entries) {
    // When a pack holds duplicates, the first matching chunk in file order wins.
    if (tag_text(e.tag) == type && e.name == name) {
      if (write_file_atomic(out, bytes.data() + e.offset, e.size) != 0) {
        std::fprintf(stderr, "talvex-pak: cannot write %s\n", out);
        return 1;
      }
      return 0;
    }
  }
  std::fprintf(stderr, "talvex-pak: %s %s not found in %s\n", type, name, file);
  return 1;
}

int cmd_build(const char* out, const char* dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  // With ec, a missing or unreadable directory yields no entries instead of throwing; the check
  // follows the loop.
  for (const auto& de : fs::directory_iterator(dir, ec))
    if (de.is_regular_file()) files.push_back(de.path());
  if (ec) {
    std::fprintf(stderr, "talvex-pak: cannot read directory %s\n", dir);
    return 1;
  }
  // Sorting makes the pack's chunk order independent of the order the directory lists its files.
  std::sort(files.begin(), files.end());
  pack_builder pack;
  pack.header("talvex resource pack, version 1");
  int count = 0;
  for (const fs::path& f : files) {
    const std::string ext = f.extension().string();  // ".IMAG"
    const std::string name = f.stem().string();
    // Only NAME.TYPE with a four-character TYPE is packed, e.g. "title.IMAG" gives ext ".IMAG" and
    // name "title"; other files are skipped silently. A 254-character name plus one still fits the
    // single length byte that scan reads.
    if (ext.size() != 5 || name.empty() || name.size() > 254) continue;
    const char code[5] = {ext[1], ext[2], ext[3], ext[4], 0};
    byte_block data;
    if (!read_file(f.string(), data)) {
      std::fprintf(stderr, "talvex-pak: cannot read %s\n", f.string().c_str());
      return 1;
    }
    pack.add(fourcc(code), name, data);
    ++count;
  }
  // An empty pack is never saved, so a wrong DIR leaves OUT untouched.
  if (count == 0) {
    std::fprintf(stderr, "talvex-pak: no resources (NAME.TYPE files) in %s; %s not written\n", dir, out);
    return 1;
  }
  if (pack.save(out) != 0) {
    std::fprintf(stderr, "talvex-pak: cannot write %s\n", out);
    return 1;
  }
  std::printf("talvex-pak: %d resources, %zu bytes -> %s\n", count, pack.bytes.size(), out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string cmd = argv[1];
  // Each command needs its exact argument count; extra or missing arguments fall through to usage.
  if (cmd == "list" && argc == 3) return cmd_list(argv[2]);
  if (cmd == "extract" && argc == 6) return cmd_extract(argv[2], argv[3], argv[4], argv[5]);
  if (cmd == "build" && argc == 4) return cmd_build(argv[2], argv[3]);
  return usage();
}
