// tests/content/art/art_pack.cpp - opening the built pack and decoding its
// pictures for the content tests.
#include "art_pack.h"

#include "pack/chunk.h"

namespace art_test {

std::unique_ptr<zu_packsystem> art_pack::registry_;
bool art_pack::opened_ = false;

// Registers the five resource types with no handlers, then opens the pack; opened_ keeps whether
// addpack returned 0, and SetUp fails each case on it instead of failing here.
void art_pack::SetUpTestSuite() {
  registry_ = std::make_unique<zu_packsystem>();
  registry_->addtype(type_imag, nullptr, nullptr);
  registry_->addtype(type_samp, nullptr, nullptr);
  registry_->addtype(type_midi, nullptr, nullptr);
  registry_->addtype(type_scrp, nullptr, nullptr);
  registry_->addtype(type_ooid, nullptr, nullptr);
  opened_ = registry_->addpack(TALVEX_BINARY_DIR "/talvex.pak") == 0;
}

void art_pack::TearDownTestSuite() { registry_.reset(); }

void art_pack::SetUp() {
  ASSERT_TRUE(opened_) << "build the pack first: " TALVEX_BINARY_DIR "/talvex.pak";
}

pic art_pack::load(const char* name) {
  pic p;
  zu_packres* res = registry_->getres(type_imag, name);
  if (!res) return p;
  const uint8_t* data = getdata(res);
  if (!data) return p;
  zu_chunkreader reader{data, 0, res->size};
  uint32_t tag = 0, size = 0;
  const char* chunk_name = nullptr;
  const uint8_t* bytes = nullptr;
  bool head = false;
  // HEAD must come before DATA, since DATA is skipped until head is set.
  while (nextchunk(&reader, &tag, &chunk_name, &size, &bytes)) {
    // HEAD needs 8 bytes: pixel format at offset 2 (expected 1), width at 4, height at 6, all
    // little-endian.
    if (tag == fourcc("HEAD") && size >= 8) {
      EXPECT_EQ(read_u16le(bytes + 2), 1) << name << ": pixel format";
      p.w = read_u16le(bytes + 4);
      p.h = read_u16le(bytes + 6);
      head = true;
    } else if (tag == fourcc("DATA") && head) {
      // Widened before multiplying so large headers cannot overflow int; a 240 x 320 picture needs
      // 153600 DATA bytes.
      const size_t n = static_cast<size_t>(p.w) * static_cast<size_t>(p.h);
      if (size < n * 2) break;
      p.px.resize(n);
      for (size_t i = 0; i < n; ++i) p.px[i] = read_u16le(bytes + 2 * i);
    }
  }
  freeres(res);
  // Without pixels, from a missing HEAD or a short DATA, the size is zeroed so callers see one
  // empty picture.
  if (p.px.empty()) p.w = p.h = 0;
  return p;
}

}  // namespace art_test
