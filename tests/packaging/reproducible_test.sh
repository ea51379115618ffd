#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# Builds the Debian packages of a clean clone twice with reprotest, the
# second time varied in every way reprotest varies a build by default (the
# build path, time, umask, locale, time zone, environment, home, number of
# CPUs, path to executables, address-space layout, file order, user, host
# name and kernel, as far as this machine allows), and fails unless every
# package, the debug symbols' included, comes out the same to the byte.
# Only the package build is run, not the test suite (nocheck): CI runs it.
#   reproducible_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

git clone -q --no-hardlinks "$source" "$scratch/src"
rm -rf "$scratch/src/build" "$scratch/src/.git"

# The file order is varied through disorderfs and the user through sudo:
# without them those two are left out, said here, rather than the run
# failing (the README's test command installs both).
left_out=()
command -v disorderfs >/dev/null || left_out+=(-fileordering)
command -v sudo >/dev/null || left_out+=(-user_group)
vary=()
if ((${#left_out[@]})); then
  echo "not varied, for want of disorderfs or sudo: ${left_out[*]}"
  vary=("--vary=$(IFS=,; echo "${left_out[*]}")")
fi

# The control build runs on --min-cpus CPUs, the other on another number.
if ! reprotest --min-cpus=4 --store-dir="$scratch/store" "${vary[@]}" \
    -c 'DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b' \
    "$scratch/src" '../*.deb' >"$scratch/log" 2>&1; then
  grep -E '^(WARNING|ERROR)|differ' "$scratch/log" | head -n 40 >&2
  tail -n 60 "$scratch/log" >&2
  exit 1
fi
grep -E '^WARNING' "$scratch/log" || true
grep -E 'Reproduction successful|reproducible' "$scratch/log" | tail -n 3
echo "the same in both builds:" $(grep -E '^[0-9a-f]{64}  ' "$scratch/log" | awk '{print $2}' | sed 's|.*/||' | sort -u)
