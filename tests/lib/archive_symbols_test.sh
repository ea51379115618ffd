#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# archive_symbols_test.sh NM ARCHIVE: every global symbol libdirwarp.a
# defines is the library's own (a dirwarp_ function, or a C++ name in the
# dirwarp namespace or of the dirwarp_map type), or a weak copy of a
# standard library template or inline function (std::, __gnu_cxx::, the
# placement operator new) or of a compiler's helper, which the linker merges
# with a program's own copy.  A program linked with the archive can then define any other name.
set -euo pipefail
nm=$1 archive=$2

# The defined global symbols as "TYPE NAME", mangled.
symbols=$("$nm" --defined-only --extern-only "$archive" | awk 'NF == 3 {print $2, $3}')
[ -n "$symbols" ] || { echo "no symbols read from $archive" >&2; exit 1; }
stray=$(grep -Ev '^[A-Za-z] (dirwarp_|_ZN7dirwarp|_ZNK7dirwarp|_ZZN7dirwarp|_ZZNK7dirwarp|_ZN11dirwarp_map)' <<<"$symbols" |
  grep -Ev '^[WVu] (_ZZ?N?K?[RO]?S[tabsiod]|_ZZ?N?K?[RO]?9__gnu_cxx|_ZnwmPv|_ZnamPv|DW\.ref\.|__clang_call_terminate$)' || true)
if [ -n "$stray" ]; then
  echo "libdirwarp.a defines names outside its own:" >&2
  "${CXXFILT:-c++filt}" <<<"$stray" >&2
  exit 1
fi
