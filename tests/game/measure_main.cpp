// The game's measuring mode on the headless backend, for the preview's
// tests: `measure_main --measure FILE --pack PACK`, as game/main.cpp runs it.
#include <cstdio>

#include "game/options.h"
#include "game/preview.h"

int main(int argc, char** argv) {
  launch_options options;
  char error[512];
  if (parse_launch_options(argc, argv, &options, error, sizeof error) != 0 || !options.measure) {
    std::fprintf(stderr, "%s\n", error);
    return 2;
  }
  return preview_measure_routine(options.measure, options.pack);
}
