# SPDX-License-Identifier: ISC
#
# Run by cmake --install, after the install rules set dirwarp_libdir,
# dirwarp_includedir (as GNUInstallDirs gives them: below the prefix, or
# absolute), dirwarp_version and the two trees: writes dirwarp.pc for the
# prefix installed under and installs it into the library directory.

set(prefix "${CMAKE_INSTALL_PREFIX}")
foreach(kind libdir includedir)
  if(IS_ABSOLUTE "${dirwarp_${kind}}")
    set(${kind} "${dirwarp_${kind}}")
    set(${kind}_path "${dirwarp_${kind}}")
  else()
    set(${kind} "\${prefix}/${dirwarp_${kind}}")
    set(${kind}_path "${prefix}/${dirwarp_${kind}}")
  endif()
endforeach()
set(version "${dirwarp_version}")
configure_file("${dirwarp_source_dir}/cmake/dirwarp.pc.in"
               "${dirwarp_binary_dir}/pkgconfig/dirwarp.pc" @ONLY)
# file(INSTALL) puts DESTDIR in front, as the other rules do.
file(INSTALL "${dirwarp_binary_dir}/pkgconfig/dirwarp.pc" DESTINATION "${libdir_path}/pkgconfig")
