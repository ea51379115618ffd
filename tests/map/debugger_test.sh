#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
#
# gdb and lldb, given what dirwarp-map prints for them, show the original
# sources of a program compiled with a prefix map.  The compiler is handed
# the same map as its prefix-map options, one an element in value order,
# where the last option that matches wins as the rightmost element does.
# Each map has replacements that nest (/src and /src/lib), and a decoy
# file where the wrong rule would lead.  The editors' settings that export
# writes must hold the same rules in the same order: cppdbg's those of gdb,
# CodeLLDB's those of lldb (which it hands lldb as target.source-map), and
# Delve's the same pairs the other way round; each is written back as the
# debugger's commands and compared byte for byte.
set -euo pipefail
map_tool=$1
for tool in gcc gdb lldb jq; do
  command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset BUILD_PATH_PREFIX_MAP

# The vendor's directory holds bytes that a debugger's command line
# treats specially; the second one those lldb evaluates or expands.
vendor="$work/ven dor\"s/lib"
special="$work/v\`3+4\`\$HOME\${x}{y}\"\\ w/lib"
mkdir -p "$work/proj/lib" "$vendor" "$special"
cat >"$work/proj/main.c" <<'C'
int lib_x(void);
int main(void) { return lib_x(); } /* main marker */
C
for dir in "$vendor" "$special"; do
  cat >"$dir/x.c" <<'C'
int lib_x(void) { return 0; } /* vendor marker */
C
done
cat >"$work/proj/lib/x.c" <<'C'
int lib_x(void) { return 1; } /* decoy marker */
C

failures=0
# same NAME WHAT EXPECTED GOT: a failure unless the two texts are equal.
same() {
  [ "$3" = "$4" ] && return
  printf '%s, %s differ:\n--- expected:\n%s\n--- got:\n%s\n' "$1" "$2" "$3" "$4" >&2
  failures=$((failures + 1))
}

# commands SPECIAL COMMAND PAIRS: the pairs of a JSON setting (jq paths
# to [from, to]) as the debugger's commands, each byte of SPECIAL escaped
# as both debuggers' double quotes take it.
commands() {
  jq -r --arg special "$1" --arg command "$2" '
    def q: "\"" + ([explode[] | [.] | implode |
                    . as $c | if ($special | contains($c)) then "\\" + $c else $c end]
                   | add // "") + "\"";
    '"$3"' | "\($command) \(.[0] | q) \(.[1] | q)"'
}

# editors NAME VALUE: export's settings for the map against the commands.
editors() {
  local gdb lldb
  gdb=$(tail -n +2 "$work/gdb.cmd")
  lldb=$(tail -n +2 "$work/lldb.cmd")
  same "$1" "cppdbg's sourceFileMap and gdb's rules" "$gdb" \
    "$(BUILD_PATH_PREFIX_MAP=$2 "$map_tool" export --format=vscode |
      commands '"\' 'set substitute-path' '.sourceFileMap | to_entries[] | [.key, .value]')"
  same "$1" "CodeLLDB's sourceMap and lldb's rules" "$lldb" \
    "$(BUILD_PATH_PREFIX_MAP=$2 "$map_tool" export --format=codelldb |
      commands '"\`' 'settings append target.source-map' '.sourceMap | to_entries[] | [.key, .value]')"
  same "$1" "Delve's substitutePath and gdb's rules" "$gdb" \
    "$(BUILD_PATH_PREFIX_MAP=$2 "$map_tool" export --format=delve |
      commands '"\' 'set substitute-path' '.substitutePath[] | [.to, .from]')"
}

# check NAME OPTION ELEMENT...: ELEMENT is NEW=OLD.
check() {
  local name=$1 option=$2
  shift 2
  local value="" flags=() e
  for e in "$@"; do
    value+="$("$map_tool" add --empty "${e%%=*}" "${e#*=}"):"
    flags+=("$option=${e#*=}=${e%%=*}")
  done
  (cd "$work/proj" && gcc -g -O0 "${flags[@]}" -o "$work/prog" \
    "$work/proj/main.c" "$vendor/x.c")
  BUILD_PATH_PREFIX_MAP=$value "$map_tool" gdb >"$work/gdb.cmd"
  BUILD_PATH_PREFIX_MAP=$value "$map_tool" lldb >"$work/lldb.cmd"
  editors "$name" "$value"
  local gdb_out lldb_out
  gdb_out=$(cd / && gdb -nx -batch -x "$work/gdb.cmd" -ex 'list main' \
    -ex 'list lib_x' "$work/prog" 2>&1)
  lldb_out=$(cd / && lldb -x -b -s "$work/lldb.cmd" -o 'source list -n main' \
    -o 'source list -n lib_x' "$work/prog" 2>/dev/null)
  local debugger out
  for debugger in gdb lldb; do
    [ $debugger = gdb ] && out=$gdb_out || out=$lldb_out
    if ! grep -qF 'main marker' <<<"$out" || ! grep -qF 'vendor marker' <<<"$out" ||
      grep -qF 'decoy marker' <<<"$out"; then
      printf '%s, %s: the sources are not shown\n--- commands:\n%s\n--- output:\n%s\n' \
        "$name" "$debugger" "$(cat "$work/$debugger.cmd")" "$out" >&2
      failures=$((failures + 1))
    fi
  done
}

# /src/lib/x.c could come from either element (proj/lib/x.c is there
# too); the deeper rule is tried first.
check "nested, deeper last" -fdebug-prefix-map \
  "/src=$work/proj" "/src/lib=$vendor"
# The same in the other order: the element whose replacement names the
# directory most closely is taken.
check "nested, deeper first" -fdebug-prefix-map \
  "/src/lib=$vendor" "/src=$work/proj"
# Here only element 1 can have made /src/lib/x.c: element 2 would have
# made it from proj/lib/x.c, which element 3 sends elsewhere.
check "nested, deeper first, one origin" -ffile-prefix-map \
  "/src/lib=$vendor" "/src=$work/proj" "/gen=$work/proj/lib"
vendor=$special
check "bytes a debugger treats specially" -fdebug-prefix-map \
  "/src=$work/proj" "/src/lib=$vendor"
[ $failures = 0 ] && echo "debuggers: sources shown"
exit $((failures > 0))
