#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Builds a clean clone of the tree twice with reprotest, the second time
# with another build path, time, umask, locale, time zone, environment,
# home, number of CPUs, path to executables and address-space layout, and
# fails unless the programs, the library and the Debian packages come out
# the same to the byte.
#   reproducible_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

git clone -q --no-hardlinks "$source" "$scratch/src"
rm -rf "$scratch/src/build"

# The packages as shipped (the deb preset) and the programs and library
# before cpack strips them.
build='cmake --workflow --preset deb >/dev/null && mkdir -p artifacts &&
  cp build/deb/dirwarp-strings build/deb/dirwarp-paths build/deb/dirwarp-map \
    build/deb/lib/libdirwarp.so.0.2.0 build/deb/*.deb artifacts/'
# Left out: user_group and domain_host need accounts and name spaces set up
# for them, fileordering needs FUSE, and kernel changes what CMake takes
# the machine to be.
variations=environment,build_path,home,exec_path,num_cpus,time,timezone,umask,locales,aslr
if ! reprotest --vary="-all,+$variations" --store-dir="$scratch/store" \
    -c "$build" "$scratch/src" 'artifacts/*' >"$scratch/log" 2>&1; then
  tail -n 60 "$scratch/log" >&2
  exit 1
fi
grep -E 'Reproduction successful|reproducible' "$scratch/log" | tail -n 3
