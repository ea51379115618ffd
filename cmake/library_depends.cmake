# SPDX-License-Identifier: ISC
#
# Read by cpack: the Depends of libdirwarp0, from dpkg-shlibdeps on the
# library as built.  cpack would compute them itself only together with
# postinst and postrm scripts that call ldconfig, where Debian has the
# package's trigger do it.

set(work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "")
# It warns that the library is not where the package will hold it: so it
# is not meant to be.
execute_process(COMMAND dpkg-shlibdeps -O ${DIRWARP_SHARED_LIBRARY}
  WORKING_DIRECTORY ${work} OUTPUT_VARIABLE depends ERROR_VARIABLE errors
  RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed)
  message(FATAL_ERROR "dpkg-shlibdeps on ${DIRWARP_SHARED_LIBRARY} failed:\n${errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" CPACK_DEBIAN_LIB_PACKAGE_DEPENDS "${depends}")
