# SPDX-License-Identifier: ISC
#
# The man pages, carrying the version, which lives in project() alone.
# They are installed as they are: a distribution compresses them its own
# way.

set(DIRWARP_PAGES dirwarp-strings.1 dirwarp-paths.1 dirwarp-map.1 dirwarp-launch.1 libdirwarp.3)
foreach(page IN LISTS DIRWARP_PAGES)
  configure_file(man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()
