# Helpers shared by the kernel libraries, tests, benchmarks and tools.

# The two builds of the kernel library: name, compile definition value and
# instruction-set flags.  Everything else about them is the same.
set(CVN_BUILDS avx2 cmpt)
set(CVN_BUILD_FLAGS_avx2 -mavx2 -mfma)
set(CVN_BUILD_FLAGS_cmpt -march=x86-64 -mtune=generic)
set(CVN_BUILD_AVX2_avx2 1)
set(CVN_BUILD_AVX2_cmpt 0)

# Sources of the kernel library: every C, C++ and assembler file of the
# subsystem directories.  A new file joins both builds without editing CMake.
function(cvn_kernel_sources out)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/frame/*.cpp ${PROJECT_SOURCE_DIR}/frame/*.S
       ${PROJECT_SOURCE_DIR}/host/*.cpp ${PROJECT_SOURCE_DIR}/host/*.S
       ${PROJECT_SOURCE_DIR}/vecmath/*.cpp ${PROJECT_SOURCE_DIR}/vecmath/*.S
       ${PROJECT_SOURCE_DIR}/rng/*.cpp ${PROJECT_SOURCE_DIR}/rng/*.S
       ${PROJECT_SOURCE_DIR}/stats/*.cpp
       ${PROJECT_SOURCE_DIR}/fitting/*.cpp)
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Applies the numeric flags and the build's instruction set to a target.
function(cvn_numeric_target target build)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:${CVN_NUMERIC_FLAGS}>
    ${CVN_BUILD_FLAGS_${build}})
  target_compile_definitions(${target} PRIVATE CVN_XEL_AVX2=${CVN_BUILD_AVX2_${build}})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
endfunction()
