# SPDX-License-Identifier: ISC
#
# Run by cpack on the packages it made: the members of a .deb (an ar
# archive) carry the modes of the files cpack wrote them from, which follow
# the umask; they are set to 0644, as dpkg-deb writes them, so that the same
# sources make the same bytes.  Perl is part of every Debian system.

execute_process(
  COMMAND perl ${CMAKE_CURRENT_LIST_DIR}/deb_member_modes.pl ${CPACK_PACKAGE_FILES}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not set the member modes of ${CPACK_PACKAGE_FILES}")
endif()
