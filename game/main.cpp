// game/main.cpp - the game's entry point on the SDL2 backend.
#include <cstdio>

#include "platform/platform.h"
#include "game/startup.h"

int main(int, char**) {
  if (plat_open_display() != 0) return 1;
  const int status = main_routine();
  plat_close_display();
  return status;
}
