# SPDX-License-Identifier: ISC
#
# Install rules under GNUInstallDirs, in components that
# cmake --install --component installs one at a time:
#   runtime  the programs, dirwarp-map's module and their pages
#   lib      the shared library
#   dev      headers, libdirwarp.so, the archive, the pkg-config file,
#            the CMake package and libdirwarp(3)
#   python   the Python module (python/CMakeLists.txt)
# Distributions compress the pages and add their own documents.

if(DIRWARP_PROGRAMS)
  install(TARGETS dirwarp-strings dirwarp-paths dirwarp-map dirwarp-launch
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  # dirwarp-map's module for scan and exec, in a directory of its own: no
  # library for other programs.
  install(TARGETS dirwarp-map-audit
          LIBRARY DESTINATION ${DIRWARP_MODULE_INSTALL_DIR} COMPONENT runtime)
endif()
if(DIRWARP_MAN)
  foreach(page IN LISTS DIRWARP_PAGES)
    string(REGEX MATCH "[0-9]$" section ${page})
    set(component runtime)
    if(section STREQUAL 3)
      set(component dev)
    endif()
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()
endif()

# The shared library, and the name a linker looks for beside it in dev.
install(TARGETS dirwarp_shared dirwarp_static dirwarp_prefix_map dirwarp_stream EXPORT dirwarpTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${DIRWARP_HEADERS} lib/include/dirwarp/map.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dirwarp COMPONENT dev)
install(FILES lib/include/dirwarp.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev)

# find_package(dirwarp) gives dirwarp::dirwarp (the shared library),
# dirwarp::dirwarp_static, dirwarp::prefix_map (the header-only driver) and
# dirwarp::stream (the stream engine it runs on).
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/dirwarp)
install(EXPORT dirwarpTargets NAMESPACE dirwarp:: DESTINATION ${config_dir}
        COMPONENT dev)
include(CMakePackageConfigHelpers)
configure_package_config_file(cmake/dirwarpConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dirwarpConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dirwarpConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dirwarpConfig.cmake
              ${PROJECT_BINARY_DIR}/dirwarpConfigVersion.cmake
        DESTINATION ${config_dir} COMPONENT dev)

# pkg-config dirwarp: the shared library, or the archive with --static.
# The file names the prefix it is installed under, which is known only
# then (cmake --install --prefix): install_pc.cmake writes it.
install(CODE "
  set(dirwarp_libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(dirwarp_includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(dirwarp_version \"${PROJECT_VERSION}\")
  set(dirwarp_source_dir \"${PROJECT_SOURCE_DIR}\")
  set(dirwarp_binary_dir \"${PROJECT_BINARY_DIR}\")
  " COMPONENT dev)
install(SCRIPT cmake/install_pc.cmake COMPONENT dev)
