# The kernel library, built twice from one source list.
cvn_kernel_sources(CVN_KERNEL_SOURCES)
# Every kernel function and every loop in it starts on a 64-byte line, so
# that a routine's loops keep one place among the fetch lines however the
# code before them grows.  Placed as they fell, loops of a few instructions
# ran at two or three speeds on AMD Zen 3 with the same instructions, as
# they happened to cross a 32-byte window or a 64-byte line or not: 1000
# elements packed by increment 0.32 or 0.63 us, by mask 1.08 to 1.57 us, the
# likely-cell search of 10^7 random sites on 1,000 points 1.10 or 1.71 s,
# with 0 to 3000 bytes of code before each source.  Aligned so, those rows
# keep within 6% of their fastest time under the same paddings, most within
# 1%; loops aligned to 32 bytes only keep the cell search at 1.71 s.  The
# no-ops before a loop run once per entry, and the kernel libraries' code
# grows by 5-6%.  Timed again at 2dceb2f against loops on 32 bytes
# (functions on 64): loops on 32 bring back two rows that this rule slowed
# with the same instructions, the AVX2 vdAdd (132 to 109 ns for 1000
# elements) and vsSinh HA (2.37 to 1.77 us), but put the likely-cell search
# back at its slow time (random sites 1.82 s against 1.17, sorted 1.76
# against 1.08) and the 39-byte loop of the AVX2 vsAbs across a line (58 ns
# against 50).  vdAdd's loop of two vectors a pass held 12 of its 15
# instructions in its first line here; it takes four vectors a pass instead
# (vecmath/elementwise/arith.cpp), 109 ns.  vsSinh keeps its time: GCC
# aligns a loop's start whatever the loop's length, and of the two
# alignments timed neither serves every loop.  The compatible vsDiv, 592 ns
# against 461 under this rule with either loop alignment, was no loop: its
# call loads the x87 control word on entry and on exit, and two loads in two
# places stalled at some placements of functions on 64 bytes.  Every load now
# goes through one instruction (frame/x87_environment.h): 460 ns.
set(CVN_KERNEL_ALIGNMENT -falign-functions=64 -falign-loops=64)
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
    $<$<COMPILE_LANGUAGE:C,CXX>:-fvisibility=hidden -ffunction-sections -fdata-sections
                                ${CVN_KERNEL_ALIGNMENT}>)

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
