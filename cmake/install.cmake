# Installation: the host and both kernel libraries in one folder (the host
# loads a kernel library from its own folder), the public headers, a
# pkg-config file and a CMake package giving the imported target cvn::core.
#
#   cmake --install build --prefix P
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(cvn_core PROPERTIES EXPORT_NAME core)
install(TARGETS cvn_core EXPORT cvnTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
foreach(build IN LISTS CVN_BUILDS)
  install(TARGETS cvn_xel_${build} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endforeach()
file(GLOB CVN_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${CVN_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(CVN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/cvn)
install(EXPORT cvnTargets NAMESPACE cvn:: FILE cvnTargets.cmake DESTINATION ${CVN_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/cvnConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/cvnConfig.cmake
                              INSTALL_DESTINATION ${CVN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cvnConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cvnConfig.cmake ${CMAKE_BINARY_DIR}/cvnConfigVersion.cmake
        DESTINATION ${CVN_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so the tree can be
# installed anywhere (cmake --install --prefix) or moved.
file(RELATIVE_PATH CVN_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/cvn.pc.in ${CMAKE_BINARY_DIR}/cvn.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cvn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
