// tests/support/test_pack.cpp - the pack fixture of the tests.
#include "tests/support/test_pack.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

// previous_ keeps whatever g_registry was, so it can be restored when this test_pack is destroyed.
test_pack::test_pack() : registry_(std::make_unique<zu_packsystem>()), previous_(g_registry) {
  g_registry = registry_.get();
}

// The registry is destroyed while it is still g_registry, before the previous one is put back.
test_pack::~test_pack() {
  registry_.reset();
  g_registry = previous_;
  if (!path_.empty()) std::remove(path_.c_str());
}

int test_pack::open(const pack_builder& pack, bool load_all) {
  // The temporary file is made once, and later opens rewrite the same path. mkstemp's descriptor
  // is closed because the pack is saved by name.
  if (path_.empty()) {
    std::string name = (std::filesystem::temp_directory_path() / "talvex_test_XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd < 0) return -1;
    close(fd);
    path_ = name;
  }
  if (pack.save(path_) != 0) return -1;
  if (registry_->addpack(path_.c_str()) != 0) return -1;
  if (load_all) registry_->loadall();
  return 0;
}
