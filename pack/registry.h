// pack/registry.h - the resource registry (zu_packsystem) and the pack
// parser (zu_packparser).
//
// The registry holds the table of resource types (a four-character code with
// a load and an unload routine) and the opened packs. Start-up creates the
// one registry, registers every type, opens "talvex.pak" with addpack and
// decodes all images and samples with loadall; shut-down destroys it with
// everything it holds. All of it runs on the game thread; the audio thread
// only calls getobject on samples that loadall has already made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pack/chunk.h"

struct zu_packres;
struct zu_packparser;
class zu_packsystem;

// A load routine makes res->object from getdata(res); an unload routine frees
// it and clears the field. Both return 0.
using zu_resfn = int (*)(zu_packres* res);

struct zu_restype {
  uint32_t code;
  zu_resfn load;    // may be nullptr
  zu_resfn unload;  // may be nullptr
};

// One resource of an opened pack.
struct zu_packres {
  zu_packparser* pack;
  uint32_t type;
  zu_restype restype;  // the registry's record for the type, as it was at parse time
  std::string name;
  uint32_t size;    // data bytes
  uint32_t offset;  // file position of the first data byte
  uint8_t* raw;     // the raw bytes while read (getdata), else nullptr
  void* object;     // what the load routine made, else nullptr
};

// The most chunks a pack may hold (the game's own holds a few hundred): a
// file of more is refused as damaged. This bounds the time and memory of
// opening any file: at most this many header reads (each jumps over the
// chunk's data) and table entries, whatever the file's size.
constexpr int64_t pack_chunks_max = 16384;

// One opened pack file. Construct with the registry and a path, then test
// `error`. The file stays open while the pack exists.
struct zu_packparser {
  zu_packparser(zu_packsystem* registry, const char* path);
  ~zu_packparser();
  zu_packparser(const zu_packparser&) = delete;
  zu_packparser& operator=(const zu_packparser&) = delete;

  zu_packsystem* registry;
  FILE* file;
  std::vector<zu_packres> entries;  // sorted by name after parsing
  // 0; -1 when the file could not be opened (or is not a regular file: a
  // directory, FIFO or device is never opened for reading, so nothing
  // blocks); -2 when it is damaged (it cannot be read, a chunk is cut short,
  // runs past the end of the file or has no tag of four printable
  // characters, as in a zero-filled tail, or there are more than
  // pack_chunks_max chunks): the
  // whole chunks before the fault are indexed, `fault` says what is wrong,
  // and "ERROR: <path> is damaged: <fault>" was logged at level 2.
  int32_t error;
  uint8_t header[64];  // first bytes of the PFHD chunk, zero-filled
  std::string path;    // as given
  std::string fault;   // empty unless error is -2
};

// S(n) of the stepped search: 0 for n <= 0, 1 for n = 1, otherwise the
// largest power of two below n.
int32_t search_step(int32_t n);

class zu_packsystem {
 public:
  static constexpr int max_types = 256;
  static constexpr int max_packs = 255;

  // Registers PFHD and RAWD with no routines.
  zu_packsystem();
  // Destroys every pack (each resource released through its unload routine).
  ~zu_packsystem();
  zu_packsystem(const zu_packsystem&) = delete;
  zu_packsystem& operator=(const zu_packsystem&) = delete;

  // Registers a type; either routine may be nullptr. Types must be
  // registered before the packs that hold them are added.
  void addtype(uint32_t code, zu_resfn load, zu_resfn unload);
  // Opens and indexes a pack. Returns 0, or the parser's error (-1 it cannot
  // be opened, -2 it is damaged; the pack is then not added), or -1 when the
  // table of packs is full.
  int addpack(const char* path);
  // Makes the object of every resource whose type has a load routine.
  void loadall();
  // The resource of that name whose type is `code` (0: any type), searching
  // the packs in the order they were added; nullptr (with a warning) if none.
  zu_packres* getres(uint32_t code, const char* name);
  // Appends every resource of that name, of any type, in every pack, to
  // `out`; returns how many were appended.
  int getmultiple(uint32_t code, const char* name, std::vector<zu_packres*>& out);
  // The registered type record for a code, or nullptr.
  const zu_restype* findtype(uint32_t code) const;

  int pack_count() const { return count_; }
  zu_packparser* pack(int i) const { return (i >= 0 && i < count_) ? packs_[i] : nullptr; }

 private:
  zu_packparser* packs_[max_packs + 1] = {};
  int32_t count_ = 0;
  zu_restype types_[max_types] = {};
  int32_t type_count_ = 0;
  int32_t type_step_ = 0;
};

// The one registry of the running game (created by shell_start, destroyed by
// shell_stop); nullptr outside that span. The free functions below use it.
extern zu_packsystem* g_registry;

// getres on g_registry; nullptr when there is no registry.
zu_packres* getres(uint32_t code, const char* name);
// The resource's object, made first if needed; nullptr for no resource or a
// type without a load routine.
void* getobject(zu_packres* res);
// The raw bytes, read from the pack file on first use; they stay until
// freeres. nullptr for no resource or when the bytes cannot be read.
uint8_t* getdata(zu_packres* res);
// Frees the raw bytes and unloads the object. The field is cleared by the
// unload routine (which may hold a lock its readers take), else here.
void freeres(zu_packres* res);

// Resource type codes of the game.
constexpr uint32_t type_pfhd = fourcc("PFHD");
constexpr uint32_t type_rawd = fourcc("RAWD");
constexpr uint32_t type_imag = fourcc("IMAG");
constexpr uint32_t type_scrp = fourcc("SCRP");
constexpr uint32_t type_samp = fourcc("SAMP");
constexpr uint32_t type_midi = fourcc("MIDI");
constexpr uint32_t type_ooid = fourcc("OOID");
