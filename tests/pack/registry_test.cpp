// The pack parser and the registry: header, indexing, lookups, life cycle.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/registry.h"
#include "pack/writer.h"
#include "base/log.h"
#include "tests/support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory, named from the run's random seed and the test's name
// so that tests do not share files. TearDown removes it.
class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("talvex_pack_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const byte_block& bytes) {
    const std::string path = (dir_ / name).string();
    // write_file_atomic must return 0; the path is returned either way.
    EXPECT_EQ(write_file_atomic(path, bytes.data(), bytes.size()), 0);
    return path;
  }
  // Whether a line of that level reads exactly `text`.
  bool logged(int level, const std::string& text) const { return log_.has(level, text); }
  fs::path dir_;
  log_capture log_;
};

byte_block bytes_of(const std::string& s) { return byte_block(s.begin(), s.end()); }

// For n of 2 or more, search_step returns the largest power of two strictly below n (257 gives
// 256, 256 gives 128). It returns 1 for 1 and 0 for 0 and below.
TEST(SearchStep, PowersOfTwoBelowN) {
  const int32_t cases[][2] = {{-1, 0}, {0, 0},  {1, 1},   {2, 1},   {3, 2},    {4, 2},   {5, 4},
                              {8, 4},  {9, 8},  {256, 128}, {257, 256}, {512, 256}, {513, 512}, {600, 512}};
  for (const auto& c : cases) EXPECT_EQ(search_step(c[0]), c[1]) << c[0];
}

TEST_F(PackTest, HeaderOfTenAndOfHundredBytes) {
  for (size_t size : {size_t{10}, size_t{100}}) {
    SCOPED_TRACE(size);
    pack_builder p;
    byte_block h(size);
    for (size_t i = 0; i < size; ++i) h[i] = static_cast<uint8_t>(i + 1);
    p.add(type_pfhd, "header", h);
    p.add(type_rawd, "after", bytes_of("next"));
    zu_packsystem reg;
    ASSERT_EQ(reg.addpack(write("h.pak", p.bytes).c_str()), 0);
    const zu_packparser* pack = reg.pack(0);
    // Only the first 64 header bytes are checked. A 10-byte header is zero-filled after its data,
    // and a 100-byte one shows its first 64.
    for (size_t i = 0; i < 64; ++i) EXPECT_EQ(pack->header[i], i < size ? i + 1 : 0) << i;
    zu_packres* after = reg.getres(type_rawd, "after");
    ASSERT_NE(after, nullptr);
    // The chunk after the header is still indexed and read.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(getdata(after)), after->size), "next");
  }
}

TEST_F(PackTest, LookupsFindEveryRecordInTablesOfAnySize) {
  // 512 and 600 sit on either side of a power of two, which exercises the binary search's step at
  // both shapes.
  for (int n : {1, 2, 3, 5, 512, 600}) {
    SCOPED_TRACE(n);
    pack_builder p;
    for (int i = n - 1; i >= 0; --i) {  // written out of order; the parser sorts
      char name[16];
      std::snprintf(name, sizeof name, "res_%04d", i);
      p.add(type_rawd, name, bytes_of(name));
    }
    zu_packsystem reg;
    ASSERT_EQ(reg.addpack(write("t.pak", p.bytes).c_str()), 0);
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "res_%04d", i);
      zu_packres* r = reg.getres(type_rawd, name);
      ASSERT_NE(r, nullptr) << name;
      EXPECT_EQ(r->name, name);
    }
    EXPECT_EQ(reg.getres(type_rawd, "aaa"), nullptr);  // sorts before the first
    EXPECT_EQ(reg.getres(type_rawd, "zzz"), nullptr);  // sorts after the last
    // A name that only extends a stored name is not matched: lookup is exact.
    EXPECT_EQ(reg.getres(type_rawd, "res_0000x"), nullptr);
  }
}

TEST_F(PackTest, TypeCodesAndTwoPacks) {
  pack_builder first;
  first.add(type_samp, "Thing", bytes_of("sample"));
  first.add(type_imag, "Shared", bytes_of("first"));
  first.add(fourcc("JUNK"), "Junk", bytes_of("skipped"));
  pack_builder second;
  second.add(type_imag, "Thing", bytes_of("image"));
  second.add(type_imag, "Shared", bytes_of("second"));

  zu_packsystem reg;
  // Only registered types are indexed; null load and unload routines are allowed.
  reg.addtype(type_imag, nullptr, nullptr);
  reg.addtype(type_samp, nullptr, nullptr);
  ASSERT_EQ(reg.addpack(write("a.pak", first.bytes).c_str()), 0);

  // Code 0 takes any type; a wrong type yields nothing, with the warning.
  ASSERT_NE(reg.getres(0, "Thing"), nullptr);
  EXPECT_EQ(reg.getres(0, "Thing")->type, type_samp);
  EXPECT_EQ(reg.getres(type_imag, "Thing"), nullptr);
  EXPECT_TRUE(logged(log_warning, "WARNING:zu_packsystem::getres() Thing[IMAG] Not Found."));
  // An unregistered tag is skipped with a warning line and never found.
  EXPECT_TRUE(logged(log_warning, "   JUNK Junk"));
  EXPECT_EQ(reg.getres(0, "Junk"), nullptr);

  ASSERT_EQ(reg.addpack(write("b.pak", second.bytes).c_str()), 0);
  // Thing in the first pack is a SAMP, so the IMAG lookup finds the second pack's one.
  zu_packres* thing = reg.getres(type_imag, "Thing");
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(getdata(thing)), thing->size), "image");
  zu_packres* shared = reg.getres(type_imag, "Shared");
  ASSERT_NE(shared, nullptr);
  // With the same type and name in both packs, getres returns the one from the pack added first.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(getdata(shared)), shared->size), "first");

  std::vector<zu_packres*> all;
  // getmultiple gathers the matches from every pack.
  EXPECT_EQ(reg.getmultiple(type_imag, "Shared", all), 2);
  EXPECT_EQ(reg.getmultiple(type_imag, "Nobody", all), 0);
  EXPECT_TRUE(logged(log_warning, "WARNING:zu_packsystem::getmultiple() Nobody[IMAG] Not Found."));
}

// These count calls to the load and unload routines; each test that uses them resets both.
int g_loads = 0;
int g_unloads = 0;
int counting_load(zu_packres* r) {
  ++g_loads;
  // The raw bytes are there while the load routine runs.
  EXPECT_NE(r->raw, nullptr);
  EXPECT_EQ(getdata(r), r->raw);
  // The load routine owns the new string, and counting_unload deletes it.
  r->object = new std::string(reinterpret_cast<char*>(r->raw), r->size);
  return 0;
}
int counting_unload(zu_packres* r) {
  ++g_unloads;
  delete static_cast<std::string*>(r->object);
  r->object = nullptr;
  return 0;
}

TEST_F(PackTest, DataAndObjectLifeCycle) {
  g_loads = g_unloads = 0;
  pack_builder p;
  p.add(type_imag, "Pic", bytes_of("pixels"));
  p.add(type_midi, "Song", bytes_of("notes"));
  {
    zu_packsystem reg;
    reg.addtype(type_imag, counting_load, counting_unload);
    reg.addtype(type_midi, nullptr, nullptr);
    ASSERT_EQ(reg.addpack(write("l.pak", p.bytes).c_str()), 0);

    zu_packres* song = reg.getres(type_midi, "Song");
    ASSERT_NE(song, nullptr);
    // With no load routine, getobject returns null without reading the bytes.
    EXPECT_EQ(getobject(song), nullptr);  // no load routine: nothing made, nothing read
    EXPECT_EQ(song->raw, nullptr);
    uint8_t* once = getdata(song);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(getdata(song), once);  // read once, kept until freeres
    // freeres drops the cached bytes.
    freeres(song);
    EXPECT_EQ(song->raw, nullptr);

    // loadall runs the load routine for the IMAG resource here.
    reg.loadall();
    zu_packres* pic = reg.getres(type_imag, "Pic");
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(*static_cast<std::string*>(getobject(pic)), "pixels");
    EXPECT_EQ(pic->raw, nullptr);  // freed after loading
    EXPECT_EQ(g_loads, 1);
    // freeres on a made object calls the unload routine; the next getobject loads it again from
    // the pack.
    freeres(pic);
    EXPECT_EQ(g_unloads, 1);
    EXPECT_NE(getobject(pic), nullptr);  // made anew
    EXPECT_EQ(g_loads, 2);
  }
  // Destroying the registry unloads the object remade above.
  EXPECT_EQ(g_unloads, 2);  // the registry's destruction released it
}

TEST_F(PackTest, LoadAllMakesEveryObjectOnceFromItsOwnBytes) {
  g_loads = g_unloads = 0;
  pack_builder a, b;
  a.add(type_imag, "A1", bytes_of("first"));
  a.add(type_midi, "Song", bytes_of("notes"));
  a.add(type_imag, "A2", bytes_of(""));
  a.add(type_imag, "A3", bytes_of(std::string(5000, 'x') + "end"));
  b.add(type_imag, "B1", bytes_of("second pack"));
  zu_packsystem reg;
  reg.addtype(type_imag, counting_load, counting_unload);
  reg.addtype(type_midi, nullptr, nullptr);
  ASSERT_EQ(reg.addpack(write("a.pak", a.bytes).c_str()), 0);
  ASSERT_EQ(reg.addpack(write("b.pak", b.bytes).c_str()), 0);
  // A1's object already exists, so loadall must not make it again.
  getobject(reg.getres(type_imag, "A1"));           // made before: not made again
  ASSERT_NE(getdata(reg.getres(type_imag, "A2")), nullptr);  // its bytes already read
  EXPECT_EQ(g_loads, 1);
  reg.loadall();
  // From one load to four: A2, A3 and B1 are made, across both packs, and A2 is made despite its
  // empty data.
  EXPECT_EQ(g_loads, 4);
  const struct {
    const char* name;
    std::string bytes;
  } want[] = {{"A1", "first"}, {"A2", ""}, {"A3", std::string(5000, 'x') + "end"}, {"B1", "second pack"}};
  for (const auto& w : want) {
    zu_packres* r = reg.getres(type_imag, w.name);
    ASSERT_NE(r, nullptr) << w.name;
    EXPECT_EQ(*static_cast<std::string*>(r->object), w.bytes) << w.name;
    // The raw bytes are freed after loading, even for A2, whose bytes were read before loadall.
    EXPECT_EQ(r->raw, nullptr) << w.name;
  }
  EXPECT_EQ(reg.getres(type_midi, "Song")->object, nullptr);
  // A type with no load routine gets no object, and loadall keeps no bytes for it.
  EXPECT_EQ(reg.getres(type_midi, "Song")->raw, nullptr);  // nothing to make: not kept
}

TEST_F(PackTest, MissingFileLogsTwoErrorLines) {
  zu_packsystem reg;
  const std::string path = (dir_ / "nowhere.pak").string();
  // A missing file gives -1, while damaged packs give -2; either way no pack is kept.
  EXPECT_EQ(reg.addpack(path.c_str()), -1);
  EXPECT_EQ(reg.pack_count(), 0);
  EXPECT_TRUE(logged(log_error, "ERROR[zu_packparser::zu_packparser()]:"));
  EXPECT_TRUE(logged(log_error, "  Couldn't Open " + path + ": no such file"));
}

TEST_F(PackTest, EmptyPackFindsNothing) {
  zu_packsystem reg;
  // An empty file is accepted as a pack with nothing in it.
  ASSERT_EQ(reg.addpack(write("e.pak", {}).c_str()), 0);
  EXPECT_EQ(reg.getres(0, "anything"), nullptr);
}

// A damaged pack: the parser indexes the whole chunks before the fault and
// says what is wrong; addpack refuses it with one error line naming the file.
TEST_F(PackTest, DamagedPacksAreRefusedWithTheFileAndTheFault) {
  pack_builder p;
  p.add(type_rawd, "whole", bytes_of("0123456789"));
  // The first chunk ("whole": 9 + 6 rounds to 16, plus 10 rounds to 28) ends at 28, the offset
  // named in the faults below.
  const size_t whole = p.bytes.size();
  p.add(type_rawd, "cut", byte_block(100, 7));
  // Returns a copy of the first n pack bytes.
  auto cut_at = [&](size_t n) { return byte_block(p.bytes.begin(), p.bytes.begin() + static_cast<long>(n)); };
  byte_block huge_size = p.bytes;
  huge_size[whole + 4] = 0xFF;  // the second chunk's size: 0x..FF
  huge_size[whole + 7] = 0xFF;
  byte_block long_name = p.bytes;
  // Byte 8 of a chunk is its name length.
  long_name[whole + 8] = 250;  // the name runs past the end of the file
  byte_block zero_tail = cut_at(whole);  // a copy cut short, its end zero-filled
  zero_tail.resize(zero_tail.size() + 4096, 0);
  byte_block bad_tag = p.bytes;
  bad_tag[whole + 1] = 0x01;  // "R\x01WD"
  byte_block too_many = cut_at(whole);  // one chunk more than a pack may hold
  // Together with the first chunk, this makes pack_chunks_max + 1 chunks.
  for (int64_t i = 0; i < pack_chunks_max; ++i) append_chunk(too_many, type_rawd, "", nullptr, 0);
  struct damaged_case {
    const char* what;
    byte_block bytes;
    const char* fault;  // a part of the logged fault
  };
  const damaged_case cases[] = {
      {"cut in a chunk header", cut_at(whole + 2), "chunk header is cut short at offset 28"},
      {"cut in the tag", cut_at(whole + 6), "chunk header is cut short"},
      {"cut in a name", cut_at(whole + 10), "chunk name is cut short"},
      {"cut in the data", cut_at(whole + 50), "\"cut\" at offset 28 claims 100 bytes"},
      {"three bytes", bytes_of("PFH"), "chunk header is cut short at offset 0"},
      {"size beyond the file", huge_size, "past the end of the file"},
      {"name beyond the file", long_name, "chunk name is cut short"},
      {"zeros after a whole chunk", zero_tail, "it is zeros from offset 28 on, where a chunk should start"},
      {"a tag that is not four letters", bad_tag, "the chunk at offset 28 has no tag of four letters"},
      {"more chunks than a pack holds", too_many, "it holds more than 16384 chunks"},
  };
  for (const damaged_case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    const std::string path = write("c.pak", c.bytes);
    {
      zu_packsystem reg;
      zu_packparser parser(&reg, path.c_str());
      // The parser reports -2 and a fault text.
      EXPECT_EQ(parser.error, -2);
      EXPECT_NE(parser.fault.find(c.fault), std::string::npos) << parser.fault;
      // A file cut below 28 bytes holds no whole chunk, so nothing is indexed; the others keep
      // exactly the first chunk.
      const bool kept_whole = c.bytes.size() >= whole;
      // The entry count for too_many is not checked.
      if (c.bytes != too_many) {
        EXPECT_EQ(parser.entries.size(), kept_whole ? 1u : 0u);
      }
    }
    log_.clear();
    zu_packsystem reg;
    EXPECT_EQ(reg.addpack(path.c_str()), -2);
    EXPECT_EQ(reg.pack_count(), 0);
    const std::vector<std::string> errors = log_.texts(log_error);
    ASSERT_EQ(errors.size(), 1u);
    // rfind with position 0 is a starts-with test: the single error line must begin with the path
    // and "is damaged".
    EXPECT_EQ(errors[0].rfind("ERROR: " + path + " is damaged: ", 0), 0u) << errors[0];
  }
}

// Only a regular file is a pack: anything else is refused at once, with what
// it is, and never read (a FIFO with no writer would block the open, and
// /dev/zero would be read for ever).
TEST_F(PackTest, OnlyARegularFileIsAPack) {
  const std::string fifo = (dir_ / "fifo.pak").string();
  // mkfifo makes a FIFO with no writer.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct special_case {
    std::string path;
    const char* what;
  } const cases[] = {
      {dir_.string(), "a directory, not a file"},
      {fifo, "a FIFO, not a regular file"},
      {"/dev/zero", "a character device, not a regular file"},
      {(dir_ / "none.pak").string(), "no such file"},
  };
  for (const special_case& c : cases) {
    SCOPED_TRACE(c.path);
    log_.clear();
    zu_packsystem reg;
    // Every special file is refused with -1, the same code as a missing file.
    EXPECT_EQ(reg.addpack(c.path.c_str()), -1);
    EXPECT_EQ(reg.pack_count(), 0);
    EXPECT_TRUE(logged(log_error, "  Couldn't Open " + c.path + ": " + c.what));
  }
}

// A pack of as many small chunks as a pack may hold is indexed whole: every
// chunk a resource, the table sorted, the header read.
TEST_F(PackTest, ManySmallChunksAreAllIndexed) {
  pack_builder p;
  // The header chunk counts as an entry, so it and the pack_chunks_max - 1 chunks below make
  // exactly the maximum.
  p.header("many");
  size_t needle_at = 0;
  for (int64_t i = 1; i < pack_chunks_max; ++i) {
    // Records where the needle chunk starts, before it is appended.
    if (i == 7654) needle_at = p.bytes.size();
    append_chunk(p.bytes, type_rawd, i == 7654 ? "needle" : "", nullptr, 0);
  }
  zu_packsystem reg;
  ASSERT_EQ(reg.addpack(write("m.pak", p.bytes).c_str()), 0);
  EXPECT_EQ(reg.pack(0)->entries.size(), static_cast<size_t>(pack_chunks_max));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reg.pack(0)->header), 4), "many");
  const zu_packres* needle = reg.getres(type_rawd, "needle");
  ASSERT_NE(needle, nullptr);
  // "needle" plus its NUL has length 7, so its data begins chunk_data_offset(7) bytes into its
  // chunk.
  EXPECT_EQ(needle->offset, needle_at + chunk_data_offset(7));
}

TEST_F(PackTest, TypesRegisteredAfterThePackAreNotIndexed) {
  pack_builder p;
  p.add(type_ooid, "level_1", bytes_of("level"));
  zu_packsystem reg;
  ASSERT_EQ(reg.addpack(write("o.pak", p.bytes).c_str()), 0);
  reg.addtype(type_ooid, nullptr, nullptr);
  // The index is built when addpack runs from the types registered then; adding a type later does
  // not re-index.
  EXPECT_EQ(reg.getres(type_ooid, "level_1"), nullptr);
}

}  // namespace
