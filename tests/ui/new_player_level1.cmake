# Runs talvex-shot with the example script in an empty data directory and
# checks the profile a won level 1 leaves: 1064 bytes, version 514, name
# "Ada", highest level 2.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data ${WORK}/out)
execute_process(COMMAND ${SHOT} --pack ${PACK} --data-dir ${WORK}/data --script ${SCRIPT} --out ${WORK}/out
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "talvex-shot failed: ${rc}")
endif()
file(SIZE ${WORK}/data/save.000 size)
if(NOT size EQUAL 1064)
  message(FATAL_ERROR "save.000 holds ${size} bytes")
endif()
file(READ ${WORK}/data/save.000 head LIMIT 40 HEX)
# version 514, "Ada" and zeros, highest level 2
set(expect "02020000416461000000000000000000000000000000000000000000000000000000000002000000")
if(NOT head STREQUAL expect)
  message(FATAL_ERROR "save.000 starts ${head}, expected ${expect}")
endif()
foreach(shot logo title player_select options level_1 rope_selected won options_level2)
  if(NOT EXISTS ${WORK}/out/${shot}.png)
    message(FATAL_ERROR "no ${shot}.png")
  endif()
endforeach()
