// talvex-artgen - draws every picture and font of the game.
//
//   talvex-artgen build ART_DIR RES_DIR [PREVIEW_DIR]
//       draws everything; writes RES_DIR/NAME.IMAG for each picture and, when
//       PREVIEW_DIR is given, PREVIEW_DIR/NAME.png to look at.
//   talvex-artgen sheet RES_DIR OUT.png
//       the contact sheet of every IMAG file in RES_DIR.
//
// ART_DIR holds the text sources (the small pixel font).
#include <cstdio>
#include <cstring>
#include <string>

#include "pack/writer.h"
#include "platform/png.h"
#include "tools/artgen/art.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: talvex-artgen build ART_DIR RES_DIR [PREVIEW_DIR]\n"
               "       talvex-artgen sheet RES_DIR OUT.png\n");
  return 2;
}

int build(const std::string& art_dir, const std::string& res_dir, const char* preview_dir) {
  draw_sprites();
  draw_themes();
  draw_screens();
  draw_buttons();
  if (!draw_fonts(art_dir + "/font_small.txt")) return 1;
  draw_instructions();
  int failures = 0;
  for (const art::picture& p : art::all()) {
    const byte_block res = make_image_resource(p.w, p.h, p.px.data());
    if (write_file_atomic(res_dir + "/" + p.name + ".IMAG", res.data(), res.size()) != 0) {
      std::fprintf(stderr, "talvex-artgen: cannot write %s/%s.IMAG\n", res_dir.c_str(),
                   p.name.c_str());
      ++failures;
    }
    if (preview_dir) png_write_565(std::string(preview_dir) + "/" + p.name + ".png", p.px.data(), p.w, p.h);
  }
  art::release_faces();
  std::printf("talvex-artgen: %zu pictures\n", art::all().size());
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "build") == 0)
    return build(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr);
  if (argc == 4 && std::strcmp(argv[1], "sheet") == 0) {
    const int r = write_contact_sheet(argv[2], argv[3]);
    art::release_faces();
    return r == 0 ? 0 : 1;
  }
  return usage();
}
