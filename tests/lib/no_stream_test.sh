#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# no_stream_test.sh LIBRARY: the shared library refers to no standard
# stream and to no function that writes to a stream or a descriptor, so
# that it can write nothing to a caller's output, whatever path its code
# takes.
set -euo pipefail
library=$1
found=$(nm -D --undefined-only "$library" | awk '{print $2}' | sed 's/@.*//' |
  grep -E '^(stdin|stdout|stderr|_IO_.*|f?printf|v?fprintf|__.*printf_chk|f?puts|fputc|putc|putchar|perror|fwrite|write|writev|syslog|_ZSt4cout|_ZSt4cerr|_ZSt4clog)$' || true)
if [ -n "$found" ]; then
  echo "$library refers to:" >&2
  echo "$found" >&2
  exit 1
fi
echo "$library: no stream"
