# SPDX-License-Identifier: ISC
#
# cpack -G DEB in a build tree makes the Debian packages dirwarp (the
# programs and their pages) and dirwarp-dev (the header and the CMake
# package).

set(CPACK_PACKAGE_NAME dirwarp)
set(CPACK_PACKAGE_VENDOR "The dirwarp developers")
set(CPACK_PACKAGE_CONTACT "The dirwarp developers <dirwarp@example.org>")
# Each package's description has its own first line, the summary.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package_members.cmake)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME dirwarp)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "rewrite path names by a build path-prefix map
dirwarp-strings and dirwarp-paths print path names rewritten by the
ordered prefix map in BUILD_PATH_PREFIX_MAP, by byte-string prefixes or
component by component, as reproducible builds use it to hide the
directories they ran in.  dirwarp-map writes, lists and explains map
values.")

# The header builds filters of one's own; it needs nothing of the programs.
set(CPACK_DEBIAN_DEV_PACKAGE_NAME dirwarp-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS dirwarp)
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "build path-prefix map filters of one's own (header)
The C++ header dirwarp/prefix_map.hpp holds the ordered prefix map of
dirwarp-strings and its driver: a program supplies a parser for its own
map format and gets the matching rule, both modes and the messages.  The
CMake package dirwarp gives the target dirwarp::prefix_map.")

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
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @DIRWARP_SOURCE_DATE_EPOCH@)
endif()
]] @ONLY)

include(CPack)
