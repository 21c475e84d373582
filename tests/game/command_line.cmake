# Runs the game with command lines that end before any window opens and
# checks the exit status and what reaches stdout and stderr.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/a-file "")
set(ENV{SDL_VIDEODRIVER} dummy)
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{XDG_DATA_HOME} ${WORK}/data)

# name | arguments (comma-separated) | status | regex for stdout | regex for stderr
set(cases
  "help|--help|0|^Usage: talvex \\[OPTION\\]\\.\\.\\..*--data-dir DIR|^$"
  "version|--version|0|^talvex ${VERSION}\n$|^$"
  "short help|-h|0|^Usage: talvex \\[OPTION\\]\\.\\.\\..*--data-dir DIR|^$"
  "unknown option|--bogus|2|^$|^talvex: unknown option '--bogus'\nUsage: talvex"
  "stray argument|level1|2|^$|^talvex: unexpected argument 'level1'\nUsage: talvex"
  "scale 0|--scale,0|2|^$|^talvex: --scale wants a whole number from 1 to 16, not '0'\n$"
  "missing value|--scale|2|^$|^talvex: --scale needs a value\n$"
  "missing pack|--pack,${WORK}/none.pak|2|^$|^talvex: --pack: cannot use [^\n]*none.pak: no such file\n$"
  "pack is a directory|--pack,${WORK}|2|^$|^talvex: --pack: cannot use [^\n]*: a directory, not a file\n$"
  "data dir is a file|--data-dir,${WORK}/a-file|2|^$|^talvex: --data-dir: not a directory: [^\n]*a-file\n$")
foreach(c ${cases})
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 what)
  list(GET fields 1 args)
  list(GET fields 2 want_status)
  list(GET fields 3 want_out)
  list(GET fields 4 want_err)
  string(REPLACE "," ";" args "${args}")
  execute_process(COMMAND ${GAME} ${args} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT status EQUAL want_status)
    message(SEND_ERROR "${what}: status ${status}, wanted ${want_status}\nstdout: ${out}\nstderr: ${err}")
  elseif(NOT out MATCHES "${want_out}")
    message(SEND_ERROR "${what}: stdout does not match ${want_out}:\n${out}")
  elseif(NOT err MATCHES "${want_err}")
    message(SEND_ERROR "${what}: stderr does not match ${want_err}:\n${err}")
  endif()
endforeach()

# No display and no driver named: SDL would fall back to a driver that shows
# nothing; the game refuses it with one line and exit 1. (Skipped where a
# console display could be opened instead.)
if(NOT EXISTS /dev/dri)
  unset(ENV{DISPLAY})
  unset(ENV{WAYLAND_DISPLAY})
  unset(ENV{SDL_VIDEODRIVER})
  execute_process(COMMAND ${GAME} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT status EQUAL 1 OR NOT err MATCHES "^talvex: no display found: [^\n]*\n$")
    message(SEND_ERROR "without a display: status ${status}, wanted 1 and one line; stderr:\n${err}")
  endif()
endif()
