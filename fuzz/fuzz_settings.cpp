// libFuzzer target: a settings file of any bytes. The switches always come
// out 0 or 1; a file that does not start with a whole settings record is
// moved aside byte for byte (bytes after a whole record are read past and
// dropped at the next save); what is saved loads back the same.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "pack/writer.h"
#include "platform/headless.h"
#include "base/log.h"
#include "ui/profile.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const std::string dir = [] {
    const std::string d = "/tmp/talvex_fuzz_settings_" + std::to_string(getpid()) + "/";
    fs::create_directories(d);
    return d;
  }();
  log_set_stderr(false);
  headless_set_user_dir(dir);
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  if (write_file_atomic(dir + "config.dat", data, size) != 0) std::abort();

  settings_load();
  const settings s = game_settings;
  if (s.version != save_version) std::abort();
  if ((s.music_off != 0 && s.music_off != 1) || (s.effects_off != 0 && s.effects_off != 1)) std::abort();
  const bool whole = size >= sizeof(settings) && data[0] == 0x02 && data[1] == 0x02 && data[2] == 0 &&
                     data[3] == 0;
  if (!whole) {
    byte_block kept;
    if (!read_file(dir + "config.dat.bad", kept) || kept != byte_block(data, data + size)) std::abort();
  }
  if (settings_save() != 0) std::abort();
  game_settings = {0, 9, 9};
  settings_load();
  if (game_settings.music_off != s.music_off || game_settings.effects_off != s.effects_off) std::abort();
  return 0;
}
