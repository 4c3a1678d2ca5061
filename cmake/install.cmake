# Installation: the host, libcvn and both kernel libraries in one folder (the
# host loads a kernel library from its own folder), the public headers, a
# pkg-config file and a CMake package giving the imported target cvn::core
# (libcvn and, through it, the host, exported as cvn::host).
#
#   cmake --install build --prefix P
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(cvn_core PROPERTIES EXPORT_NAME host)
set_target_properties(cvn PROPERTIES EXPORT_NAME core)
install(TARGETS cvn_core cvn EXPORT cvnTargets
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

# The pkg-config file names the prefix the tree is installed to (the one
# given to cmake --install --prefix), written at install time as a clean
# absolute path.  A tree moved afterwards is found with
# pkg-config --define-prefix, which takes the prefix from the file's place.
install(CODE "
  cmake_path(SET CVN_PC_PREFIX NORMALIZE \"\${CMAKE_INSTALL_PREFIX}\")
  string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" CVN_PC_PREFIX \"\${CVN_PC_PREFIX}\")
  set(CMAKE_INSTALL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  file(READ \"${PROJECT_SOURCE_DIR}/cmake/cvn.pc.in\" template)
  string(CONFIGURE \"\${template}\" text @ONLY)
  set(pc \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/cvn.pc\")
  message(STATUS \"Installing: \${pc}\")
  file(WRITE \"\${pc}\" \"\${text}\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")
")
