// Stands in for the game's measuring mode in the preview's tests, as
// `measure_stub --measure FILE ...`: prints "measuring PID", adds its PID to
// FILE.pids, then writes half a line and waits a minute before ending it.
// A preview that stops it on time never shows the half line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--measure") != 0) return 2;
  const int pid = static_cast<int>(getpid());
  std::printf("measuring %d\n", pid);
  std::fflush(stdout);
  // After the line, so that a test that sees the PID knows the line is on its way.
  FILE* pids = std::fopen((std::string(argv[2]) + ".pids").c_str(), "a");
  if (!pids) return 1;
  std::fprintf(pids, "%d\n", pid);
  std::fclose(pids);
  std::printf("stale %d", pid);
  std::fflush(stdout);
  sleep(60);
  std::printf(" and more\n");
  return 0;
}
