// libFuzzer target: text drawn with a font picture of any bytes and any glyph
// grid. The first three bytes pick the cell width, height and cells per row
// (a grid that may be larger than the picture); the rest is the IMAG
// resource. Every character code is drawn and measured near each edge of the
// frame, so a glyph cell outside the picture would be caught reading.
#include <cstdint>
#include <vector>

#include "gfx/image.h"
#include "gfx/text.h"
#include "pack/registry.h"
#include "base/log.h"

namespace {
std::vector<uint16_t> frame(240 * 320);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  log_set_stderr(false);
  const int cell_w = data[0] % 40, cell_h = data[1] % 40, per_row = data[2] % 20;
  std::vector<uint8_t> bytes(data + 3, data + size);
  zu_packres res{};
  res.name = "fuzz_font";
  res.type = type_imag;
  res.size = static_cast<uint32_t>(bytes.size());
  res.raw = bytes.empty() ? nullptr : bytes.data();
  if (!res.raw) return 0;
  dax_tex_load(&res);  // reads the raw block and keeps it
  res.raw = nullptr;

  char all[129];
  for (int c = 1; c < 129; ++c) all[c - 1] = static_cast<char>(c);  // 128 is past the cells
  all[128] = 0;
  for (int mode = 0; mode < 3; ++mode) {
    set_font(&res, cell_w, cell_h, per_row, mode);
    draw_text(0, 0, frame.data(), "%s", all);
    draw_text(-50, 310, frame.data(), "%s", all);
    draw_text(230, -5, frame.data(), "%s", all);
    (void)text_width("%s", all);
  }
  set_font(nullptr, 8, 8, 16, key_mode);
  dax_tex_unload(&res);
  return 0;
}
