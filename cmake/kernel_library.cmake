# The kernel library, built twice from one source list.
cvn_kernel_sources(CVN_KERNEL_SOURCES)
# The cell search walks the partition in loops of a few instructions, which
# run at two speeds on AMD Zen 3 as they happen to cross a 32-byte boundary
# or not (the likely-cell walk over the same sites: 0.87 or 1.33 s, as the
# code before them grew); aligned to 32 bytes they do not.
set_source_files_properties(${PROJECT_SOURCE_DIR}/fitting/search.cpp PROPERTIES COMPILE_OPTIONS -falign-loops=32)
# The MT19937 generator's routines start on 64-byte boundaries, so that
# their loops (recurrence, tempering, conversion to reals) keep one place
# among the cache lines however the code before them grows: 10^6 uniform
# doubles took 0.43 or 0.47 to 0.49 ms by where they fell, with the same
# instructions.
set_source_files_properties(${PROJECT_SOURCE_DIR}/rng/mt19937.cpp PROPERTIES COMPILE_OPTIONS -falign-functions=64)
# The pooled covariance's accumulation runs loops of a few instructions over
# every observation of the task for each group (the scan for its members)
# and over the members of a chunk (their copy); where they happened to lie
# against the code before them the compatible build's call of 10^6
# observations of 3 variables by observation in 4 groups took 12.4 ms,
# aligned to 64 bytes 10.8 (the AVX2 build's 10.4 and 9.8; the fastest of 6
# interleaved runs).
set_source_files_properties(${PROJECT_SOURCE_DIR}/stats/pooled/accumulate.cpp PROPERTIES COMPILE_OPTIONS -falign-loops=64)

# Link options of a kernel library: `map` is its version script.
function(cvn_kernel_link target map)
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${map}
    -Wl,--gc-sections -Wl,-z,noexecstack -Wl,-z,now -Wl,--no-undefined
    # References inside the library bind to its own definitions, so that two
    # builds loaded into one process never call into each other.
    -Wl,-Bsymbolic)
  target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
  # The kernel library binds the host library at run time from its own folder.
  add_dependencies(${target} cvn_core)
endfunction()

foreach(build IN LISTS CVN_BUILDS)
  set(objs cvn_xel_${build}_objects)
  add_library(${objs} OBJECT ${CVN_KERNEL_SOURCES})
  cvn_numeric_target(${objs} ${build})
  set_target_properties(${objs} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${objs} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fvisibility-inlines-hidden>
    $<$<COMPILE_LANGUAGE:C,CXX>:-fvisibility=hidden -ffunction-sections -fdata-sections>)

  add_library(cvn_xel_${build} SHARED $<TARGET_OBJECTS:${objs}>)
  cvn_kernel_link(cvn_xel_${build} ${PROJECT_SOURCE_DIR}/cmake/kernel_exports.map)

  # The check build, for the tests only (never installed): every source
  # again, unoptimised, so that a special lane whose result hangs on the
  # compiler's choice of operand order comes out differently from the
  # shipped build, and with the estimate switch of vecmath/estimate.h, so
  # that the tests can run every kernel on any estimate the architecture
  # allows.  The tests load it beside the shipped build (tests/support).
  if(CVN_BUILD_TESTS)
    set(check cvn_xel_${build}_check)
    add_library(${check} SHARED ${CVN_KERNEL_SOURCES})
    cvn_numeric_target(${check} ${build})
    target_compile_options(${check} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fvisibility-inlines-hidden>
      $<$<COMPILE_LANGUAGE:C,CXX>:-fvisibility=hidden -ffunction-sections -fdata-sections -O0
                                  -fno-omit-frame-pointer>)
    target_compile_definitions(${check} PRIVATE CVN_XEL_CHECK_BUILD=1)
    cvn_kernel_link(${check} ${PROJECT_SOURCE_DIR}/cmake/kernel_check_exports.map)
  endif()
endforeach()
