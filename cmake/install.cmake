# SPDX-License-Identifier: ISC
#
# Install rules, in the components the Debian packages are made of:
#   runtime  the programs and their pages               (dirwarp)
#   lib      the shared library                         (libdirwarp0)
#   dev      headers, libdirwarp.so, the archive, the pkg-config file,
#            the CMake package and libdirwarp(3)        (libdirwarp-dev)
#   python   the Python module (python/)                (python3-dirwarp)

if(DIRWARP_PROGRAMS)
  install(TARGETS dirwarp-strings dirwarp-paths dirwarp-map
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()
if(DIRWARP_MAN)
  foreach(page IN LISTS DIRWARP_PAGES)
    string(REGEX MATCH "[0-9]$" section ${page})
    set(component runtime)
    if(section STREQUAL 3)
      set(component dev)
    endif()
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz
            DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()
  # Each package's documents: the licence in Debian's machine-readable form
  # and the release notes.
  set(packages runtime:dirwarp lib:libdirwarp0 dev:libdirwarp-dev)
  if(TARGET dirwarp_python)
    list(APPEND packages python:python3-dirwarp)
  endif()
  foreach(pair IN LISTS packages)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

# The shared library, and the name a linker looks for beside it in dev.
install(TARGETS dirwarp_shared dirwarp_static dirwarp_prefix_map EXPORT dirwarpTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
install(FILES ${DIRWARP_HEADERS} lib/include/dirwarp/map.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dirwarp COMPONENT dev)
install(FILES lib/include/dirwarp.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT dev)

# find_package(dirwarp) gives dirwarp::dirwarp (the shared library),
# dirwarp::dirwarp_static and dirwarp::prefix_map (the header-only driver).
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
# then (cmake --install --prefix, or /usr for the packages).
install(CODE "
  set(libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(version \"${PROJECT_VERSION}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/cmake/dirwarp.pc.in\"
                 \"${PROJECT_BINARY_DIR}/pkgconfig/dirwarp.pc\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/pkgconfig/dirwarp.pc\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  " COMPONENT dev)
