/* bench/desktop/first_frame_shim.c - preloaded into the game by
 * first_frame.sh: when the first frame is shown it prints the process's CPU
 * time, the wall time since the process started and the peak resident size,
 * then ends the process. Measures start-up to the first frame on screen. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static double seconds(clockid_t id) {
  struct timespec t;
  clock_gettime(id, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static double process_start_wall(void) {
  /* Field 22 of /proc/self/stat: start time in clock ticks since boot. */
  FILE* f = fopen("/proc/self/stat", "r");
  if (!f) return 0.0;
  char buf[1024];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char* p = buf;
  for (char* q = buf; *q; ++q)
    if (*q == ')') p = q;
  unsigned long long start = 0;
  int field = 2;
  for (char* tok = strtok(p + 1, " "); tok; tok = strtok(NULL, " ")) {
    if (++field == 22) {
      start = strtoull(tok, NULL, 10);
      break;
    }
  }
  return (double)start / (double)sysconf(_SC_CLK_TCK);
}

/* Prints the figures and ends the process; called after the first frame
 * was handed to the window system. */
static void report(void) {
  const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double wall = seconds(CLOCK_BOOTTIME) - process_start_wall();
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  fprintf(stderr, "first-frame cpu_ms=%.1f wall_ms=%.0f peak_rss_kib=%ld\n", cpu * 1000.0, wall * 1000.0,
          ru.ru_maxrss);
  fflush(stderr);
  _exit(0);
}

/* The game shows a frame through one of these, depending on its backend. */
void SDL_RenderPresent(void* renderer) {
  void (*real)(void*) = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  if (real) real(renderer);
  report();
}

int SDL_UpdateWindowSurface(void* window) {
  int (*real)(void*) = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  if (real) real(window);
  report();
  return 0;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  int (*real)(void*, const void*, int) =
      (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
  if (real) real(window, rects, count);
  report();
  return 0;
}
