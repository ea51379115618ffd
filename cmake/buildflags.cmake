# SPDX-License-Identifier: ISC
#
# Debian's default build flags (dpkg-buildflags: the hardening options and
# the build path mapped away), for the build the Debian packages are made
# from.  They come before the build type's flags, so -O3 stays; the
# -ffile-prefix-map they hold maps the directory dpkg-buildflags runs in,
# the source tree.

find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(name CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${DPKG_BUILDFLAGS} --get ${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE ${name}
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_C_FLAGS " ${CPPFLAGS} ${CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${CPPFLAGS} ${CXXFLAGS}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${LDFLAGS}")
endforeach()
