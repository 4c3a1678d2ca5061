# Writes every function the public headers declare, one DECLARED(name) line
# each: the compiler lists the prototypes of a C file that includes every
# header of the include folder (-aux-info).
#
#   cmake -DCOMPILER=<cc> -DINCLUDE_DIR=<include> -DWORK_DIR=<dir> -DOUTPUT=<file>
#         -P declared_functions.cmake
file(GLOB headers ${INCLUDE_DIR}/*.h)
list(FILTER headers EXCLUDE REGEX "/cvn_xel_functions\\.h$")  # a list, not a header
set(source "")
foreach(header IN LISTS headers)
  string(APPEND source "#include \"${header}\"\n")
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/all_headers.c "${source}")
execute_process(COMMAND ${COMPILER} -fsyntax-only -aux-info ${WORK_DIR}/prototypes.txt
                        ${WORK_DIR}/all_headers.c
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the public headers do not compile as C:\n${err}")
endif()
file(STRINGS ${WORK_DIR}/prototypes.txt lines)
set(names "")
foreach(line IN LISTS lines)
  # "/* <file>:<line>:NC */ extern <type> <name> (<parameters>);"
  string(FIND "${line}" "/* ${INCLUDE_DIR}/" at)
  if(at EQUAL 0 AND line MATCHES "([A-Za-z_][A-Za-z0-9_]*) \\(")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
if(NOT names)
  message(FATAL_ERROR "found no function declared in ${INCLUDE_DIR}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/../../../cmake/write_list.cmake)
cvn_write_list(${OUTPUT} "Made by declared_functions.cmake from the public headers." DECLARED "${names}")
