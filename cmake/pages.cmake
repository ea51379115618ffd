# SPDX-License-Identifier: ISC
#
# The man pages and release notes, compressed as Debian installs them.  The
# pages carry the version, which lives in project() alone; gzip -n leaves
# the time stamp out of the compressed file.

find_program(GZIP gzip REQUIRED)
set(DIRWARP_PAGES dirwarp-strings.1 dirwarp-paths.1 dirwarp-map.1 libdirwarp.3)
set(compressed)
foreach(page IN LISTS DIRWARP_PAGES)
  configure_file(man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND ${GZIP} -9n -c ${PROJECT_BINARY_DIR}/man/${page} > ${PROJECT_BINARY_DIR}/man/${page}.gz
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page} VERBATIM)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/CHANGELOG > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG VERBATIM)
add_custom_target(dirwarp_docs ALL DEPENDS ${compressed} ${PROJECT_BINARY_DIR}/changelog.gz)
