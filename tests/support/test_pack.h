// tests/support/test_pack.h - a pack built in the test, written to a
// temporary file and opened in a registry of its own. While a test_pack
// lives its registry is the game's (g_registry), so getres and getobject
// find its resources; the destructor destroys the registry (unloading every
// object), puts the previous g_registry back and removes the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pack/registry.h"
#include "pack/writer.h"

class test_pack {
 public:
  test_pack();
  ~test_pack();
  test_pack(const test_pack&) = delete;
  test_pack& operator=(const test_pack&) = delete;

  // Register types on it before open (directly, or through code such as
  // zu_audio_open that registers on g_registry).
  zu_packsystem& registry() { return *registry_; }
  // Writes `pack` to the file and adds it to the registry; with `load_all`
  // every resource whose type has a load routine is made. 0, or -1 when the
  // file cannot be written or opened.
  int open(const pack_builder& pack, bool load_all = true);
  const std::string& path() const { return path_; }

 private:
  std::unique_ptr<zu_packsystem> registry_;
  zu_packsystem* previous_;
  std::string path_;
};
