# SPDX-License-Identifier: ISC
#
# cmake -DNM=... -DOBJCOPY=... -DOBJECT=... -P localize.cmake
#
# Makes every symbol that OBJECT defines local but the dirwarp_ functions,
# as the version script does for the shared library.  OBJECT is linked with
# its groups dissolved: a local symbol in a group that the linker dropped
# for a program's copy of it would leave references into nothing.

execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${OBJECT}
  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(internal "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  if(NOT name MATCHES "^dirwarp_")
    string(APPEND internal "${name}\n")
  endif()
endforeach()
file(WRITE ${OBJECT}.internal "${internal}")
# objcopy makes no unique symbol (a static in an inline function) local
# before it is weak.
execute_process(COMMAND ${OBJCOPY} --weaken-symbols=${OBJECT}.internal ${OBJECT}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${OBJCOPY} --localize-symbols=${OBJECT}.internal ${OBJECT}
  COMMAND_ERROR_IS_FATAL ANY)
