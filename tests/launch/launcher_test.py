#!/usr/bin/env python3
# SPDX-License-Identifier: ISC
"""dirwarp-launch and dirwarp-map exec against real and fake compilers.

Usage: launcher_test.py DIRWARP_LAUNCH DIRWARP_MAP

Each check prints what differs and the run ends with status 1 if any
did; a check whose compiler is missing says so and is skipped.
"""

import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile

LAUNCH, MAP = sys.argv[1], sys.argv[2]
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


def skip(what):
    print(f"SKIP: {what}")


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("BUILD_PATH_PREFIX_MAP", "DIRWARP_TEMP_ROOTS", "CC",
                        "CXX", "ASM", "LDSHARED", "RUSTC_WRAPPER", "GOFLAGS",
                        "CMAKE_C_COMPILER_LAUNCHER", "RUSTFLAGS",
                        "CMAKE_CXX_COMPILER_LAUNCHER",
                        "CARGO_ENCODED_RUSTFLAGS")}
    env["XDG_CACHE_HOME"] = str(TOP / "cache")
    env.update(extra)
    return env


def run(args, cwd=None, **env):
    return subprocess.run(args, cwd=cwd, env=clean_env(**env),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def value(*pairs):
    enc = lambda s: s.replace("%", "%#").replace("=", "%+").replace(":", "%.")
    return ":".join(enc(r) + "=" + enc(s) for r, s in pairs)


def compiler(name):
    path = "/usr/bin/" + name
    if os.access(path, os.X_OK):
        return path
    return shutil.which(name)


def same_as_flags():
    """--show gives the compiler, flags' options for it, then the user's
    arguments, for a table of maps."""
    t = TOP / "flags"
    for d in ("src/lib", "src/libx", "t/a", "t/ab", "t/abc", "x=y"):
        (t / d).mkdir(parents=True)
    maps = [
        ("one element", [("/usr/src/p", f"{t}/src")]),
        ("nested", [("/R", f"{t}/src"), ("/L", f"{t}/src/lib")]),
        ("nested the other way", [("/L", f"{t}/src/lib"), ("/R", f"{t}/src")]),
        ("siblings", [("/A", f"{t}/t/a"), ("/AB", f"{t}/t/ab")]),
        ("a source holding =", [("/E", f"{t}/x=y"), ("/R", f"{t}/src")]),
        ("empty", []),
    ]
    for family, args in (("gcc", ["-c", "x.c", "-o", "x.o"]),
                         ("clang", ["-c", "x.c"]),
                         ("rustc", ["--crate-type=lib", "x.rs"])):
        path = compiler(family)
        if path is None:
            skip(f"{family} is not installed")
            continue
        for what, pairs in maps:
            m = value(*pairs)
            flags = run([MAP, "flags", family, "--format=lines"], cwd=t,
                        BUILD_PATH_PREFIX_MAP=m)
            shown = run([LAUNCH, "--show", path] + args, cwd=t,
                        BUILD_PATH_PREFIX_MAP=m)
            wanted = ([path] + flags.stdout.decode().splitlines() + args)
            expect(f"{family}, {what}: the command",
                   shown.stdout.decode().splitlines(), wanted)
            expect(f"{family}, {what}: status and errors",
                   (shown.returncode, shown.stderr), (0, b""))


def dwarf_names(obj):
    out = subprocess.run(["readelf", "--debug-dump=info", obj],
                         stdout=subprocess.PIPE, text=True).stdout
    return sorted(set(re.findall(r"DW_AT_(?:name|comp_dir)\s*:\s*(?:\(.*?\):\s*)?(\S+)",
                                 out)) & set(x for x in re.findall(r"(/\S+)", out)))


def user_wins():
    """The user's own -ffile-prefix-map decides the names it matches,
    whether its OLD is the map's source, shorter or longer."""
    t = TOP / "user"
    (t / "src/sub").mkdir(parents=True)
    (t / "src/sub/y.h").write_text('const char *y = __FILE__;\n')
    (t / "src/x.c").write_text('#include "sub/y.h"\nconst char *x = __FILE__;\n')
    m = value(("/usr/src/p", f"{t}/src"))
    cases = [
        ("same OLD", [f"-ffile-prefix-map={t}/src=/U"],
         ["/U/sub/y.h", "/U/x.c"]),
        ("shorter OLD", [f"-ffile-prefix-map={t}=/S"],
         ["/S/src/sub/y.h", "/S/src/x.c"]),
        ("longer OLD", [f"-ffile-prefix-map={t}/src/sub=/L"],
         ["/L/y.h", "/usr/src/p/x.c"]),
        ("none", [], ["/usr/src/p/sub/y.h", "/usr/src/p/x.c"]),
    ]
    for family in ("gcc", "clang"):
        path = compiler(family)
        if path is None:
            skip(f"{family} is not installed")
            continue
        for what, user, names in cases:
            obj = t / f"{family}.o"
            done = run([LAUNCH, path, "-c", f"{t}/src/x.c", "-o", str(obj)] + user,
                       cwd=t / "src", BUILD_PATH_PREFIX_MAP=m)
            expect(f"{family}, {what}: status", (done.returncode, done.stderr), (0, b""))
            strings = subprocess.run(["strings", "-a", str(obj)],
                                     stdout=subprocess.PIPE, text=True).stdout
            found = sorted(s for s in strings.split() if s.endswith((".c", ".h")))
            expect(f"{family}, {what}: __FILE__", found, names)


FAKE = """#!/bin/sh
# A compiler that says it is GCC, counts the times it is asked, keeps its
# arguments one a line and answers as told by FAKE_DO.
case "$1" in
--version) echo x >> "$COUNT"
  printf 'fakegcc (Fake 12.1.0) 12.1.0\\nCopyright (C) 2022 Free Software Foundation, Inc.\\n'
  exit 0;;
-###) echo ' "as" "--64"' >&2; exit 0;;
esac
printf '%s\\n' "$@" > "$ARGS"
printf 'out\\0put'
printf 'err\\001or' >&2
case "$FAKE_DO" in
signal) kill -TERM $$;;
esac
exit 3
"""


def fake_compiler():
    """With a GCC whose driver does not hand the map to the assembler:
    every argument reaches it in place after the added ones, response
    files are read and left alone, its output, status and signal are its
    own, and it is asked what it is once."""
    t = TOP / "fake"
    (t / "bin").mkdir(parents=True)
    fake = t / "bin" / "x86_64-linux-gnu-gcc"
    fake.write_text(FAKE)
    fake.chmod(0o755)
    rsp = t / "args.rsp"
    rsp_text = "-c 'sp ace.S' -DX=\\\"y\\\"\n"
    rsp.write_text(rsp_text)
    count, args = t / "count", t / "args"
    env = dict(PATH=f"{t}/bin:" + os.environ["PATH"], COUNT=str(count),
               ARGS=str(args))
    m = value(("/usr/src/p", f"{t}/src"), ("/q,r", f"{t}/comma"))
    done = run([LAUNCH, "x86_64-linux-gnu-gcc", "-O2", "@" + str(rsp), "-o", "a b.o"],
               cwd=t, BUILD_PATH_PREFIX_MAP=m, **env)
    expect("fake: status, output, errors", (done.returncode, done.stdout, done.stderr),
           (3, b"out\0put", b"err\x01or"))
    expect("fake: the arguments", args.read_text().splitlines(), [
        f"-ffile-prefix-map={t}/src=/usr/src/p", f"-ffile-prefix-map={t}/comma=/q,r",
        f"-Wa,--debug-prefix-map={t}/src=/usr/src/p",
        "-Xassembler", f"--debug-prefix-map={t}/comma=/q,r",
        "-O2", "@" + str(rsp), "-o", "a b.o"])
    expect("fake: the response file", rsp.read_text(), rsp_text)
    done = run([LAUNCH, "x86_64-linux-gnu-gcc", "-c", "x.c"], cwd=t,
               BUILD_PATH_PREFIX_MAP=m, FAKE_DO="signal", **env)
    expect("fake: a signal", (done.returncode, done.stdout), (-signal.SIGTERM, b"out\0put"))
    expect("fake: asked once", count.read_text(), "x\n")
    os.utime(fake, (1, 1))
    run([LAUNCH, "x86_64-linux-gnu-gcc", "-c", "x.c"], cwd=t, BUILD_PATH_PREFIX_MAP=m, **env)
    expect("fake: asked again once changed", count.read_text(), "x\nx\n")
    count.unlink()
    done = run([LAUNCH, "x86_64-linux-gnu-gcc", "-c", "x.c", "-ffile-prefix-map=a=b"],
               cwd=t, **env)
    expect("fake, no map: unchanged and not asked",
           (done.returncode, args.read_text(), count.exists()),
           (3, "-c\nx.c\n-ffile-prefix-map=a=b\n", False))
    for what, words in (("a link without LTO", ["a.o", "-o", "a"]),
                        ("a query", ["-dumpversion"]),
                        ("Clang's front end", ["-cc1", "x.c"])):
        run([LAUNCH, "x86_64-linux-gnu-gcc"] + words, cwd=t, BUILD_PATH_PREFIX_MAP=m, **env)
        expect(f"fake, {what}: nothing added", args.read_text().splitlines(), words)
    run([LAUNCH, "x86_64-linux-gnu-gcc", "-flto", "a.o", "-o", "a"], cwd=t,
        BUILD_PATH_PREFIX_MAP=m, **env)
    expect("fake, a link under LTO: the map", args.read_text().splitlines()[:2],
           [f"-ffile-prefix-map={t}/src=/usr/src/p", f"-ffile-prefix-map={t}/comma=/q,r"])


def the_cache():
    """Calls racing on an empty cache all run and leave one whole entry;
    a cache directory others may write is not used."""
    t = TOP / "race"
    (t / "bin").mkdir(parents=True)
    fake = t / "bin" / "cc"
    fake.write_text(FAKE)
    fake.chmod(0o755)
    count, args = t / "count", t / "args"
    env = clean_env(PATH=f"{t}/bin:" + os.environ["PATH"], COUNT=str(count),
                    ARGS=str(args), BUILD_PATH_PREFIX_MAP=f"/p={t}",
                    XDG_CACHE_HOME=str(t / "cache"))
    calls = [subprocess.Popen([LAUNCH, "cc", "-c", "x.c"], cwd=t, env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
             for _ in range(16)]
    expect("cache race: every status the compiler's",
           [c.wait() for c in calls], [3] * 16)
    entries = sorted(os.listdir(t / "cache" / "dirwarp"))
    expect("cache race: one entry, nothing left over", len(entries), 1)
    expect("cache race: the entry's answer",
           (t / "cache" / "dirwarp" / entries[0]).read_bytes().endswith(
               b"\ngcc 12 as-without-map\n"), True)
    before = len(count.read_text().splitlines())
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([LAUNCH, "cc", "-c", "x.c"], cwd=t, env=env, **quiet)
    expect("cache: used once there", len(count.read_text().splitlines()), before)
    (t / "cache" / "dirwarp").chmod(0o777)
    for _ in range(2):
        subprocess.run([LAUNCH, "cc", "-c", "x.c"], cwd=t, env=env, **quiet)
    expect("cache others may write: not used",
           len(count.read_text().splitlines()), before + 2)


def launcher_errors():
    cases = [
        ("no compiler", [LAUNCH], {}, 2, b"usage: dirwarp-launch"),
        ("not found", [LAUNCH, "no-such-cc", "-c"], {}, 127,
         b"dirwarp-launch: no-such-cc: command not found\n"),
        ("a refused map, a program it does not know",
         [LAUNCH, "/bin/sh", "-c", "true"], {"BUILD_PATH_PREFIX_MAP": "nonsense"}, 0, b""),
        ("a refused map", [LAUNCH, compiler("gcc") or "gcc", "-c", "x.c"],
         {"BUILD_PATH_PREFIX_MAP": "nonsense"}, 125,
         b'invalid BUILD_PATH_PREFIX_MAP: element 1 "nonsense": no "="\n'),
    ]
    for what, args, env, status, err in cases:
        done = run(args, **env)
        expect(f"launcher, {what}", (done.returncode, done.stderr[:len(err)]), (status, err))


def ccache_either_order():
    gcc, ccache = compiler("gcc"), compiler("ccache")
    if gcc is None or ccache is None:
        skip("gcc or ccache is not installed")
        return
    t = TOP / "ccache"
    (t / "src").mkdir(parents=True)
    (t / "src/x.c").write_text("int x(void) { return 1; }\n")
    m = value(("/usr/src/p", f"{t}/src"))
    for what, words in (("launcher first", [LAUNCH, ccache, gcc]),
                        ("ccache first", [ccache, LAUNCH, gcc])):
        for round in (1, 2):  # the second from ccache's cache
            done = run(words + ["-g", "-c", "x.c", "-o", "x.o"], cwd=t / "src",
                       BUILD_PATH_PREFIX_MAP=m, CCACHE_DIR=str(t / "cache"))
            expect(f"ccache, {what} {round}", (done.returncode, done.stderr), (0, b""))
            text = subprocess.run(["strings", "-a", str(t / "src/x.o")],
                                  stdout=subprocess.PIPE, text=True).stdout
            expect(f"ccache, {what} {round}: the directory",
                   ("/usr/src/p" in text, str(t) in text), (True, False))


def exec_runs():
    """exec's status, what -v says, and the environment the command gets."""
    t = TOP / "exec"
    t.mkdir()
    real = os.path.realpath(t)
    cases = [
        ("the command's status", ["--", "sh", "-c", "exit 3"], {}, 3, b"", b""),
        ("a signal", ["--", "sh", "-c", "kill -TERM $$"], {}, 143, b"", b""),
        ("not found", ["--", "no-such-command"], {}, 127, b"",
         b"dirwarp-map: exec: \"no-such-command\": No such file or directory\n"),
        ("no command", [], {}, 2, b"",
         b"dirwarp-map: exec needs a COMMAND\n"
         b"Try 'dirwarp-map --help' for more information.\n"),
        ("a refused map", ["--", "true"], {"BUILD_PATH_PREFIX_MAP": "x"}, 125, b"",
         b"invalid BUILD_PATH_PREFIX_MAP: element 1 \"x\": no \"=\"\n"),
        ("no options: the map as it stands",
         ["--", "sh", "-c", 'printf %s "$BUILD_PATH_PREFIX_MAP"'],
         {"BUILD_PATH_PREFIX_MAP": "/a=/b"}, 0, b"/a=/b", b""),
        ("no options, no map: none set",
         ["--", "sh", "-c", 'printf %s "${BUILD_PATH_PREFIX_MAP+set}"'], {}, 0, b"", b""),
        ("the working directory",
         ["--cwd-as=/usr/src/w", "--", "sh", "-c", 'printf %s "$BUILD_PATH_PREFIX_MAP"'],
         {"BUILD_PATH_PREFIX_MAP": "/a=/b", "PWD": real}, 0,
         f"/a=/b:/usr/src/w={real}".encode(), b""),
    ]
    for what, args, env, status, out, err in cases:
        done = run([MAP, "exec"] + args, cwd=t, **env)
        got = (done.returncode, done.stdout, done.stderr if err is not None else None)
        expect(f"exec, {what}", got, (status, out, err))
    # --scan: what scan -r says of the outputs with the same map, and its
    # status.
    done = run([MAP, "exec", "--cwd-as=/x", f"--scan={t}/out", "--", "sh", "-c",
                f"mkdir -p out; printf '{real}/y' > out/f"], cwd=t, PWD=real)
    scan = run([MAP, "scan", "-r", f"{t}/out"], BUILD_PATH_PREFIX_MAP=f"/x={real}")
    expect("exec --scan", (done.returncode, done.stdout, done.stderr),
           (scan.returncode, scan.stdout, scan.stderr))
    expect("exec --scan: found", scan.returncode, 1)
    launch = os.path.join(os.path.dirname(os.path.realpath(MAP)), "dirwarp-launch")
    done = run([MAP, "exec", "-v", "--cwd-as=/usr/src/w", "--", "true"], cwd=t,
               PWD=real, CC="ccache gcc", CMAKE_C_COMPILER_LAUNCHER="ccache")
    expect("exec -v", done.stderr.decode(), "".join(
        f"dirwarp-map: exec: {line}\n" for line in [
            f'element "/usr/src/w={real}"',
            f'BUILD_PATH_PREFIX_MAP="/usr/src/w={real}"',
            f'CMAKE_C_COMPILER_LAUNCHER="{launch};ccache"',
            f'CMAKE_CXX_COMPILER_LAUNCHER="{launch}"',
            f'RUSTC_WRAPPER="{launch}"',
            f'CC="{launch} ccache gcc"',
            f'CXX="{launch} c++"',
            f'ASM="{launch} cc"',
            'GOFLAGS="-trimpath"']))
    done = run([MAP, "exec", "--cwd-as=/w", "--", "sh", "-c",
                'printf %s "$CARGO_ENCODED_RUSTFLAGS"'], cwd=t, PWD=real,
               RUSTC_WRAPPER="sccache", RUSTFLAGS="-C  opt-level=1")
    expect("exec, another rustc wrapper", done.stdout.decode(),
           f"-C\x1fopt-level=1\x1f--remap-path-prefix={real}=/w")


def temp_roots():
    """Builds in two random directories under a root give the same
    object, each named as the one directory of --temp-as."""
    gcc = compiler("gcc")
    if gcc is None:
        skip("gcc is not installed")
        return
    root = TOP / "roots"
    objects = []
    for name in ("tmpa1", "tmp-b-much-longer-2"):
        d = root / name / "pkg"
        d.mkdir(parents=True)
        (d / "x.c").write_text('const char *f = __FILE__;\n')
        done = run([MAP, "exec", f"--temp-root={root}", "--", LAUNCH, gcc, "-g",
                    "-c", f"{d}/x.c", "-o", "x.o"], cwd=d)
        expect(f"temp root {name}", (done.returncode, done.stderr), (0, b""))
        objects.append((d / "x.o").read_bytes())
    expect("temp roots: the same object", objects[0] == objects[1], True)
    expect("temp roots: the name", b"/usr/src/build/pkg/x.c" in objects[0], True)


with tempfile.TemporaryDirectory(prefix="dirwarp-launch-") as top:
    TOP = pathlib.Path(os.path.realpath(top))
    for check in (same_as_flags, user_wins, fake_compiler, the_cache, launcher_errors,
                  ccache_either_order, exec_runs, temp_roots):
        check()
for f in failures:
    print(f, file=sys.stderr)
sys.exit(1 if failures else 0)
