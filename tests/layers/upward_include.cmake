# Builds the target layers_upward_include, whose one file (in world/'s
# library) includes a header of ui/, and passes only when that build fails
# because the compiler cannot find the ui/ header: a failure for any other
# reason fails the test.
#   cmake -DBUILD_DIR=... -P upward_include.cmake
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layers_upward_include
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "world/ built with an include of ui/: the layer roots let it through")
endif()
# GCC: "ui/screens.h: No such file or directory"; Clang: "'ui/screens.h' file not found".
if(NOT out MATCHES "ui/screens\\.h'?(: No such file or directory| file not found)")
  message(FATAL_ERROR "the build failed, but not for the ui/ include:\n${out}")
endif()
message(STATUS "world/ cannot see ui/screens.h, as it should not")
