# Runs an example program with CVN_CORE_BUILD=BUILD and compares what it
# prints with EXPECTED, in which @BUILD@ and @CPU_VERSION@ stand for the
# build's name and number.  A processor that cannot run the AVX2 build skips.
#
#   cmake -DPROGRAM=... -DEXPECTED=... -DBUILD=avx2|cmpt -P check_output.cmake
set(ENV{CVN_CORE_BUILD} ${BUILD})
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(err MATCHES "cannot run cvn_xel_avx2")
  message("skipped: this processor cannot run the AVX2 build")
  return()
endif()
if(BUILD STREQUAL "avx2")
  set(CPU_VERSION 7)
else()
  set(CPU_VERSION 1)
endif()
file(READ ${EXPECTED} template)
string(CONFIGURE "${template}" want @ONLY)
if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
  message(FATAL_ERROR "exit code ${rc}\n--- printed:\n${out}${err}--- expected:\n${want}")
endif()
message("${out}")
