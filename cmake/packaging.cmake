# SPDX-License-Identifier: ISC
#
# cpack -G DEB in a build tree makes the Debian packages, one a component:
#   dirwarp           the programs and their pages
#   libdirwarp0       the shared library
#   libdirwarp-dev    what building on the library takes
#   python3-dirwarp   the Python module, when it is built
# The deb preset (cmake --workflow --preset deb) builds them as they are
# shipped: installed under /usr, with Debian's build flags, and linked with
# the run paths of the install (none) from the start, since taking the
# build tree's out on install leaves the length of its path behind.

set(CPACK_PACKAGE_NAME dirwarp)
set(CPACK_PACKAGE_VENDOR "The dirwarp developers")
set(CPACK_PACKAGE_CONTACT "The dirwarp developers <dirwarp@example.org>")
# Each package's description has its own first line, the summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime lib dev)
if(TARGET dirwarp_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_members.cmake)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Control files 0644 and scripts 0755, whatever the modes of their sources.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME dirwarp)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "rewrite path names by a build path-prefix map
dirwarp-strings and dirwarp-paths print path names rewritten by the
ordered prefix map in BUILD_PATH_PREFIX_MAP, by byte-string prefixes or
component by component, as reproducible builds use it to hide the
directories they ran in.  dirwarp-map writes, lists and explains map
values.")

# The shared library.  Programs built on it depend on libdirwarp0 at least
# as new as the version that brought each function they use: the symbols
# file says which, shlibs the newest for tools that read no symbols file.
# ldconfig runs by trigger; the Depends come from library_depends.cmake.
set(CPACK_DEBIAN_LIB_PACKAGE_NAME libdirwarp0)
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/shlibs
    ${PROJECT_SOURCE_DIR}/packaging/symbols ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_LIB_DESCRIPTION
  "build path-prefix map library
libdirwarp decodes BUILD_PATH_PREFIX_MAP values and rewrites path names by
their ordered prefix map with the two rules of dirwarp-strings (byte-string
prefixes) and dirwarp-paths (path components), built from those tools' own
code.  This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libdirwarp-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libdirwarp0 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS dirwarp)
# It takes the place of dirwarp-dev, the package of the header-only driver
# before the library, whose files it holds.
set(CPACK_DEBIAN_DEV_PACKAGE_CONFLICTS dirwarp-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_REPLACES dirwarp-dev)
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "build path-prefix map library (development files)
libdirwarp decodes BUILD_PATH_PREFIX_MAP values and rewrites path names by
their ordered prefix map with the rules of dirwarp-strings and
dirwarp-paths.  This package holds the C header dirwarp.h, the C++ header
dirwarp/map.hpp, the static library, the pkg-config file dirwarp.pc, the
CMake package dirwarp (targets dirwarp::dirwarp, dirwarp::dirwarp_static
and dirwarp::prefix_map), the manual libdirwarp(3), and the header-only
driver dirwarp/prefix_map.hpp for filters with a map format of their own.")

# The module links the shared library of this very build.  dpkg-shlibdeps
# finds it in the build tree, with no package to name, so the dependency on
# it is written here.
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-dirwarp)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libdirwarp0 (= ${PROJECT_VERSION}), python3 (>= 3.10)")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
  "build path-prefix map library (Python module)
The module dirwarp decodes BUILD_PATH_PREFIX_MAP values and rewrites path
names, given as str or bytes, by their ordered prefix map with the rules of
dirwarp-strings and dirwarp-paths, on libdirwarp.")

# Times in the packages come from SOURCE_DATE_EPOCH; when the builder sets
# none, the time of the last commit (or, outside git, of the release notes)
# stands in, so that the same sources make the same packages.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(DIRWARP_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE DIRWARP_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_failed ERROR_QUIET)
  if(git_failed OR NOT DIRWARP_SOURCE_DATE_EPOCH)
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CHANGELOG DIRWARP_SOURCE_DATE_EPOCH %s UTC)
  endif()
endif()
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake.in CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @DIRWARP_SOURCE_DATE_EPOCH@)
endif()
set(DIRWARP_SHARED_LIBRARY "$<TARGET_FILE:dirwarp_shared>")
include("@PROJECT_SOURCE_DIR@/cmake/library_depends.cmake")
]] @ONLY)
file(GENERATE OUTPUT ${CPACK_PROJECT_CONFIG_FILE}
  INPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake.in)

include(CPack)
