# Writes the list of names libcvn forwards: every function the kernel
# library exports, one CVN_FORWARD(name) line each, sorted.  Both builds
# must export the same functions.  The file is rewritten only when the list
# changes.
#
#   cmake -DNM=<nm> -DLIBRARIES="<avx2 library>;<cmpt library>" -DOUTPUT=<file> -P forwarded_names.cmake
set(reference "")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -D --defined-only ${library}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${library}")
  endif()
  # Functions only (T, W, i): the exported tables are data and cannot be
  # reached through a jump.
  string(REGEX MATCHALL "[0-9a-f]+ [TWi] [A-Za-z_][A-Za-z_0-9]*" lines "${symbols}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[0-9a-f]+ [TWi] " "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(SORT names)
  if(NOT names)
    message(FATAL_ERROR "${library} exports no functions")
  endif()
  if(reference STREQUAL "")
    set(reference "${names}")
    set(reference_library ${library})
  elseif(NOT names STREQUAL reference)
    message(FATAL_ERROR "${library} and ${reference_library} export different functions")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/write_list.cmake)
cvn_write_list(${OUTPUT} "Made by core/forwarded_names.cmake from the kernel library's exports." CVN_FORWARD "${reference}")
