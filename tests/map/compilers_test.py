#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""dirwarp-map flags against the real compiler.

Usage: compilers_test.py COMPILER DIRWARP_MAP DIRWARP_STRINGS [RANDOM_MAPS]

For each map of a table (for gcc and clang once with -ffile-prefix-map,
once with -fdebug-prefix-map and -fmacro-prefix-map), and of RANDOM_MAPS
random maps (1-8 elements, nested and sharing byte prefixes, 20 names
each), the names are made as files under a temporary directory and
compiled in one run of the compiler with the options `dirwarp-map flags
COMPILER` prints: the first name is the translation unit (or crate root),
which includes all the others, each of which holds its own __FILE__
(file!() for rustc).  The names the compiler wrote (those strings, and
DW_AT_name and DW_AT_comp_dir of the unit) are compared with what
dirwarp-strings prints for the same names.  A name may differ only when
the element that decides it was warned about, or one whose source it
shares bytes with beyond the "/" boundary.  `flags` then `from-flags` must
give a map that rewrites every name as the first.  Status 77 (a skip) when
the compiler is missing.

COMPILER cargo builds a small crate instead, as a user would:
CARGO_ENCODED_RUSTFLAGS=$(dirwarp-map flags cargo) cargo build, from a
directory whose name holds a blank, with a path dependency outside the
package (which cargo hands rustc by its absolute name); the program must
build, run, and hold the build directory nowhere, where the same build
without the options holds it.
"""

import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def find_compiler(name):
    """The compiler on PATH, or rustc where rustup puts it."""
    found = shutil.which(name)
    if found is None and name == "rustc":
        home = os.path.expanduser("~/.cargo/bin/rustc")
        found = home if os.access(home, os.X_OK) else None
    return found


def encode_side(side):
    return side.replace("%", "%#").replace("=", "%+").replace(":", "%.")


def map_value(elements):
    return ":".join(encode_side(r) + "=" + encode_side(s) for r, s in elements)


def key_of(source):
    """The bytes of source that a name must begin with to be matched."""
    return source.rstrip("/")


# Each row: what, the elements (replacement, source) with {T} for the
# temporary directory, and the names (without their extension) below it.
# The first name is the unit that includes the rest; its directory is the
# working directory, so a name too.
TABLE = [
    ("single", [("/R", "{T}/src")], ["src/main", "src/lib/x", "other/y"]),
    ("nested, deeper later",
     [("/R", "{T}/src"), ("/L", "{T}/src/lib")],
     ["src/main", "src/lib/x", "src/libx/y", "src/lib/sub/z"]),
    ("nested, deeper earlier",
     [("/L", "{T}/src/lib"), ("/R", "{T}/src")],
     ["src/lib/main", "src/lib/x", "src/y"]),
    ("nested replacements",
     [("/R", "{T}/src"), ("/R/lib", "{T}/vendor")],
     ["src/main", "vendor/x", "src/lib/y"]),
    ("siblings sharing a byte prefix",
     [("/A", "{T}/t/a"), ("/AB", "{T}/t/ab")],
     ["t/a/main", "t/ab/x", "t/abc/y", "t/a/b/z"]),
    ("siblings the other way",
     [("/AB", "{T}/t/ab"), ("/A", "{T}/t/a")],
     ["t/ab/main", "t/a/x", "t/ac/y"]),
    ("sibling that is not a source", [("/A", "{T}/t/a")],
     ["t/a/main", "t/ab/x", "t/a.d/y"]),
    ("trailing slash in the source", [("/R", "{T}/src/")],
     ["src/main", "src/x", "srcx/y"]),
    ("trailing slash in the replacement", [("/R/", "{T}/src")],
     ["src/main", "src/x"]),
    ("empty replacement", [("", "{T}/src")], ["src/main", "src/lib/x"]),
    ("empty replacement below another",
     [("/R", "{T}/src"), ("", "{T}/src/gen")],
     ["src/main", "src/gen/x"]),
    ("source with =, : and %", [("/R", "{T}/a=b:c%d")],
     ["a=b:c%d/main", "a=b:c%d/x", "a=b/y"]),
    ("replacement with =, : and %", [("/R=1:2%3", "{T}/src")],
     ["src/main", "src/x"]),
    ("replacement with = below another",
     [("/R", "{T}/src"), ("/L=1", "{T}/src/lib")],
     ["src/main", "src/lib/x", "src/y"]),
    ("every absolute name", [("/ROOT", ""), ("/R", "{T}/src")],
     ["src/main", "other/x"]),
    ("shadowed completely",
     [("/L", "{T}/src/lib"), ("/X", "{T}/src/lib/sub"), ("/R", "{T}/src")],
     ["src/main", "src/lib/sub/x", "src/lib/y"]),
    ("same source twice", [("/A", "{T}/src"), ("/B", "{T}/src")],
     ["src/main", "src/x"]),
]


def random_case(rng, index):
    """A map of 1-8 elements over a few components that nest and share
    byte prefixes, and 20 names below and beside its sources."""
    pieces = ["a", "ab", "abc", "b", "a=", "p:q", "p%q", "a.d"]
    replacements = ["/R", "/R/", "", "/x=y", "/Q/a", "/q:%", "/R/ab"]

    def path(depth):
        return "/".join(rng.choice(pieces) for _ in range(depth))

    elements = []
    for _ in range(rng.randint(1, 8)):
        source = "{T}/" + path(rng.randint(1, 3))
        if rng.random() < 0.15:
            source += "/"
        if rng.random() < 0.03:
            source = ""
        elements.append((rng.choice(replacements), source))
    names = []
    while len(names) < 20:
        if rng.random() < 0.7:
            base = rng.choice(elements)[1].replace("{T}", "").strip("/")
        else:
            base = path(rng.randint(1, 2))
        extra = path(rng.randint(0, 2))
        name = "/".join(p for p in (base, extra, "f%d" % len(names)) if p)
        if name not in names:
            names.append(name)
    return ("random %d" % index, elements, names)


class Compiler:
    """How one compiler is run on the names, and how what it wrote is
    read back: a list of (what, name given, name written or None)."""

    def __init__(self, name, path):
        self.name = name
        self.path = path
        self.rust = name == "rustc"

    def extension(self, first):
        if self.rust:
            return ".rs"
        return ".c" if first else ".h"

    def source(self, index, include):
        mark = '"<<@%d@", ' % index if self.rust else '"<<@%d@" ' % index
        if self.rust:
            text = ("#[used] static F%d: &str = concat!(%sfile!(), \"@>>\");\n"
                    % (index, mark))
            return text + "".join('include!("%s");\n' % p for p in include)
        text = ("__attribute__((used)) static const char *const f%d = "
                "%s__FILE__ \"@>>\";\n" % (index, mark))
        return "".join('#include "%s"\n' % p for p in include) + text

    def compile(self, options, unit, work, out):
        if self.rust:
            command = [self.path, "--crate-type=lib", "--crate-name=probe",
                       "--edition=2021", "--emit=obj", "-g", "-C",
                       "opt-level=0", *options, unit, "-o", out]
        else:
            command = [self.path, "-g", "-c", *options, unit, "-o", out]
        env = dict(os.environ, PWD=work)
        run = subprocess.run(command, cwd=work, env=env, capture_output=True)
        if run.returncode != 0:
            raise RuntimeError("%s failed: %s\n%s" % (
                self.name, command, run.stderr.decode(errors="replace")))

    def written(self, obj, paths, unit, work):
        data = open(obj, "rb").read()
        got = {}
        for m in re.finditer(rb"<<@(\d+)@(.*?)@>>", data):
            got[int(m.group(1))] = m.group(2).decode(errors="surrogateescape")
        found = [("file name", p, got.get(i)) for i, p in enumerate(paths)]
        info = unit_attributes(obj)
        if not self.rust:
            found.append(("DW_AT_name", unit, info.get("DW_AT_name")))
        found.append(("DW_AT_comp_dir", work, info.get("DW_AT_comp_dir")))
        return found


def unit_attributes(obj):
    """DW_AT_name and DW_AT_comp_dir of the first compilation unit."""
    dump = subprocess.run(["readelf", "--debug-dump=info", "--dwarf-depth=1",
                           obj], capture_output=True, check=True).stdout
    attributes = {}
    for line in dump.decode(errors="surrogateescape").splitlines():
        m = re.match(r"\s*<\d+><[0-9a-f]+>:\s*Abbrev Number", line)
        if m and attributes:
            break
        m = re.match(r"\s*<[0-9a-f]+>\s+(DW_AT_name|DW_AT_comp_dir)\s*:"
                     r"(?:\s*\(.*?\):)?\s?(.*)$", line)
        if m and m.group(1) not in attributes:
            attributes[m.group(1)] = m.group(2)
    return attributes


class Tally:
    def __init__(self):
        self.maps = self.elements = self.warned = 0
        self.names = self.differ = self.silent = 0
        self.failures = []


def run_case(case, compiler, tools, work_root):
    """One map: compiled, and the names read back and compared.  kinds are
    those of the options given, file alone or debug and macro (the names
    of debug information and those of __FILE__)."""
    what, elements, names, kinds = case
    map_tool, strings = tools
    result = Tally()
    top = tempfile.mkdtemp(dir=work_root)
    elements = [(r, s.replace("{T}", top)) for r, s in elements]
    for _, s in elements:
        if s:
            os.makedirs(s, exist_ok=True)
    paths = [os.path.join(top, n) + compiler.extension(i == 0)
             for i, n in enumerate(names)]
    for i, p in enumerate(paths):
        os.makedirs(os.path.dirname(p), exist_ok=True)
        open(p, "w").write(compiler.source(i, paths[1:] if i == 0 else []))
    env = dict(os.environ, BUILD_PATH_PREFIX_MAP=map_value(elements))
    options = []
    warned = set()
    for kind in kinds:
        flags = subprocess.run([map_tool, "flags", compiler.name,
                                "--format=nul"] +
                               (["--kind=" + kind] if kind != "file" else []),
                               env=env, capture_output=True)
        if flags.returncode != 0:
            result.failures.append("%s: flags: status %d: %s" % (
                what, flags.returncode, flags.stderr.decode(errors="replace")))
            return result
        options += [o.decode(errors="surrogateescape")
                    for o in flags.stdout.split(b"\0")[:-1]]
        for line in flags.stderr.decode(errors="replace").splitlines():
            m = re.match(r"dirwarp-map: flags \S+: element (\d+) ", line)
            if m:
                warned.add(int(m.group(1)))
            elif not line.startswith("dirwarp-map: warning:"):
                result.failures.append("%s: unexpected message: %s" % (
                    what, line))
    unit = paths[0]
    work = os.path.dirname(unit)
    obj = os.path.join(top, "probe.o")
    compiler.compile(options, unit, work, obj)
    found = compiler.written(obj, paths, unit, work)
    given = [name for _, name, _ in found]
    expected = subprocess.run([strings, *given], env=env, capture_output=True,
                              check=True).stdout.decode(
                                  errors="surrogateescape").split("\n")[:-1]
    deciding = deciding_elements(map_tool, env, given)
    result.maps = 1
    result.elements = len(elements)
    result.warned = len(warned)
    for (kind, name, got), want, decided in zip(found, expected, deciding):
        result.names += 1
        if got == want:
            continue
        result.differ += 1
        if not warned_for(name, decided, elements, warned):
            result.silent += 1
            result.failures.append(
                "%s: %s of %r: %s wrote %r, dirwarp-strings %r, no warning "
                "for elements %s\n  map %s\n  options %s" % (
                    what, kind, name, compiler.name, got, want,
                    decided, map_value(elements), options))
    if not warned and kinds == ["file"]:
        round_trip(what, env, compiler, tools, given, expected, result)
    shutil.rmtree(top)
    return result


def deciding_elements(map_tool, env, names):
    """The element that decides each name for dirwarp-strings, 0 for
    none, as explain says."""
    text = subprocess.run([map_tool, "explain", *names], env=env,
                          capture_output=True, check=True).stdout.decode(
                              errors="surrogateescape")
    return [int(m.group(1)) if m.group(1) else 0 for m in re.finditer(
        r"^  dirwarp-strings: .*, (?:by element (\d+)|no element matched)",
        text, re.M)]


def warned_for(name, decided, elements, warned):
    """Whether a name the compiler writes otherwise was warned about: its
    element was, or one whose source the name goes on from without a
    "/" (what a byte prefix takes and the map does not)."""
    if decided in warned:
        return True
    for i, (_, source) in enumerate(elements):
        key = key_of(source) or "/"
        beyond = name[len(key):len(key) + 1] not in ("", "/") or key == "/"
        if i + 1 in warned and name.startswith(key) and beyond:
            return True
    return False


def round_trip(what, env, compiler, tools, names, expected, result):
    """flags, then from-flags: a map that rewrites the names as the
    first."""
    map_tool, strings = tools
    lines = subprocess.run([map_tool, "flags", compiler.name, "--format=lines"],
                           env=env, capture_output=True, check=True).stdout
    back = subprocess.run([map_tool, "from-flags", "--compiler=" +
                           compiler.name, "-"], input=lines,
                          capture_output=True)
    if back.returncode != 0 or back.stderr:
        result.failures.append("%s: from-flags: status %d: %s" % (
            what, back.returncode, back.stderr.decode(errors="replace")))
        return
    value = back.stdout.decode(errors="surrogateescape").rstrip("\n")
    again = subprocess.run([strings, *names],
                           env=dict(env, BUILD_PATH_PREFIX_MAP=value),
                           capture_output=True, check=True).stdout.decode(
                               errors="surrogateescape").split("\n")[:-1]
    if again != expected:
        result.failures.append("%s: from-flags gave %r, which rewrites %r "
                               "as %r, not %r" % (what, value, names, again,
                                                  expected))


def find_cargo():
    """Debian's cargo with its own rustc where it is installed, else the
    one on PATH with whatever rustc it finds."""
    if os.access("/usr/bin/cargo", os.X_OK):
        return "/usr/bin/cargo", "/usr/bin/rustc"
    found = find_compiler("cargo")
    if found is None:
        home = os.path.expanduser("~/.cargo/bin/cargo")
        found = home if os.access(home, os.X_OK) else None
    return found, None


CRATE = {
    "app/Cargo.toml": '[package]\nname = "app"\nversion = "0.1.0"\n'
                      'edition = "2021"\n\n[dependencies]\n'
                      'dep = { path = "../dep lib" }\n',
    "app/src/main.rs": 'fn main() {\n    println!("{} {}", file!(), '
                       'dep::origin());\n}\n',
    "dep lib/Cargo.toml": '[package]\nname = "dep"\nversion = "0.1.0"\n'
                          'edition = "2021"\n',
    "dep lib/src/lib.rs": 'pub fn origin() -> &\'static str {\n'
                          '    file!()\n}\n',
}


def cargo_build(cargo, top, env, flags):
    """The crate under top built by cargo, with the options of flags
    through $(...) as the README writes it, or without; the program and
    what it printed."""
    shutil.rmtree(os.path.join(top, "app", "target"), ignore_errors=True)
    command = '"$CARGO" build --offline --quiet'
    if flags:
        command = ('CARGO_ENCODED_RUSTFLAGS=$("$MAP_TOOL" flags cargo) '
                   + command)
    run = subprocess.run(["sh", "-c", command], cwd=os.path.join(top, "app"),
                         env=env, capture_output=True)
    if run.returncode != 0:
        raise RuntimeError("cargo build failed, status %d:\n%s" % (
            run.returncode, run.stderr.decode(errors="replace")))
    program = os.path.join(top, "app", "target", "debug", "app")
    printed = subprocess.run([program], capture_output=True,
                             check=True).stdout
    return open(program, "rb").read(), printed


def cargo_main(map_tool):
    """The crate built with the options and without; status 77 when cargo
    is missing."""
    cargo, rustc = find_cargo()
    if cargo is None:
        print("SKIP: cargo is not on PATH (nor /usr/bin/cargo nor "
              "~/.cargo/bin/cargo)")
        return SKIP
    with tempfile.TemporaryDirectory() as root:
        top = os.path.join(root, "build here")
        for name, text in CRATE.items():
            os.makedirs(os.path.dirname(os.path.join(top, name)),
                        exist_ok=True)
            open(os.path.join(top, name), "w").write(text)
        env = dict(os.environ, CARGO=cargo,
                   MAP_TOOL=os.path.abspath(map_tool),
                   CARGO_HOME=os.path.join(root, "cargo home"),
                   BUILD_PATH_PREFIX_MAP="/usr/src/crate=" + encode_side(top))
        env.pop("CARGO_ENCODED_RUSTFLAGS", None)
        env.pop("RUSTFLAGS", None)
        if rustc:
            env["RUSTC"] = rustc
        failures = []
        plain, _ = cargo_build(cargo, top, env, False)
        if top.encode() not in plain:
            failures.append("without the options the program does not hold "
                            "%r: the check proves nothing" % top)
        mapped, printed = cargo_build(cargo, top, env, True)
        if top.encode() in mapped:
            failures.append("the program built with the options holds %r"
                            % top)
        want = b"src/main.rs /usr/src/crate/dep lib/src/lib.rs\n"
        if printed != want:
            failures.append("the program printed %r, not %r" % (printed, want))
    for f in failures:
        print("FAIL " + f)
    print("cargo %s: %s" % (cargo, "failed" if failures else "built, the "
                            "build directory held nowhere"))
    return 1 if failures else 0


def main():
    name, map_tool, strings = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    if name == "cargo":
        return cargo_main(map_tool)
    path = find_compiler(name)
    if path is None:
        print("SKIP: %s is not on PATH (nor in ~/.cargo/bin)" % name)
        return SKIP
    compiler = Compiler(name, path)
    rng = random.Random(int(os.environ.get("DIRWARP_SEED", "23")))
    # The table with -ffile-prefix-map, and for gcc and clang once more with
    # -fdebug-prefix-map and -fmacro-prefix-map; the random maps with the
    # first.
    cases = [(w, e, n, ["file"]) for w, e, n in TABLE]
    if not compiler.rust:
        cases += [(w + ", debug and macro", e, n, ["debug", "macro"])
                  for w, e, n in TABLE]
    cases += [random_case(rng, i) + (["file"],) for i in range(count)]
    total = Tally()
    with tempfile.TemporaryDirectory() as root, \
            concurrent.futures.ThreadPoolExecutor(4) as pool:
        for r in pool.map(lambda c: run_case(c, compiler, (map_tool, strings),
                                             root), cases):
            for field in ("maps", "elements", "warned", "names", "differ",
                          "silent"):
                setattr(total, field, getattr(total, field) + getattr(r, field))
            total.failures += r.failures
    for f in total.failures:
        print("FAIL " + f)
    print("%s: %d maps (%d from the table), %d elements, %d warned; %d names, "
          "%d differ, %d of them without a warning" % (
              name, total.maps, len(cases) - count, total.elements,
              total.warned, total.names, total.differ, total.silent))
    return 1 if total.failures else 0


if __name__ == "__main__":
    sys.exit(main())
