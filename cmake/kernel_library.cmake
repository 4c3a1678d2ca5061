# The kernel library, built twice from one source list.
cvn_kernel_sources(CVN_KERNEL_SOURCES)

foreach(build IN LISTS CVN_BUILDS)
  set(objs cvn_xel_${build}_objects)
  add_library(${objs} OBJECT ${CVN_KERNEL_SOURCES})
  cvn_numeric_target(${objs} ${build})
  set_target_properties(${objs} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${objs} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fvisibility-inlines-hidden>
    $<$<COMPILE_LANGUAGE:C,CXX>:-fvisibility=hidden -ffunction-sections -fdata-sections>)

  add_library(cvn_xel_${build} SHARED $<TARGET_OBJECTS:${objs}>)
  target_link_options(cvn_xel_${build} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/kernel_exports.map
    -Wl,--gc-sections -Wl,-z,noexecstack -Wl,-z,now -Wl,--no-undefined
    # References inside the library bind to its own definitions, so that two
    # builds loaded into one process never call into each other.
    -Wl,-Bsymbolic)
  target_link_libraries(cvn_xel_${build} PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
  set_target_properties(cvn_xel_${build} PROPERTIES LINK_DEPENDS
                        ${PROJECT_SOURCE_DIR}/cmake/kernel_exports.map)
  # The kernel library binds the host library at run time from its own folder.
  add_dependencies(cvn_xel_${build} cvn_core)
endforeach()
