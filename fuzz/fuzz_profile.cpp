// libFuzzer target: a profile file of any bytes. Loading it always gives a
// whole record with a bounded name and a level of 1..51; a file that is not
// a whole profile is moved aside byte for byte, never overwritten; saving
// the record back gives a file that loads to the same record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "pack/writer.h"
#include "platform/headless.h"
#include "base/log.h"
#include "ui/profile.h"

namespace fs = std::filesystem;

namespace {

const std::string& data_dir() {
  static const std::string dir = [] {
    const std::string d = "/tmp/talvex_fuzz_profile_" + std::to_string(getpid()) + "/";
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  log_set_stderr(false);
  headless_set_user_dir(data_dir());
  for (const auto& e : fs::directory_iterator(data_dir())) fs::remove_all(e.path());
  const std::string path = data_dir() + "save.001";
  if (write_file_atomic(path, data, size) != 0) std::abort();

  profile p;
  std::memset(&p, 0xA5, sizeof p);
  if (profile_load(&p, 1) != 0) std::abort();
  if (p.version != save_version) std::abort();
  if (std::memchr(p.name, 0, profile_name_max + 1) == nullptr) std::abort();
  if (p.highest_level < 1 || p.highest_level > profile_level_max) std::abort();
  const bool whole = size == sizeof(profile) && data[0] == 0x02 && data[1] == 0x02 && data[2] == 0 &&
                     data[3] == 0;
  if (!whole) {
    byte_block kept;
    if (!read_file(path + ".bad", kept) || kept != byte_block(data, data + size)) std::abort();
    if (p.name[0] != 0 || p.highest_level != 1) std::abort();
  }
  if (profile_save(&p, 1) != 0) std::abort();
  profile q;
  if (profile_load(&q, 1) != 0 || std::memcmp(&p, &q, sizeof p) != 0) std::abort();
  return 0;
}
