# SPDX-License-Identifier: ISC
"""readme_commands_test.py SOURCE_DIR BUILD_DIR - runs the shell examples of
README.md as a new user would, in a copy of the tree in a temporary
directory, and compares what they print with what the README shows.

- A block of commands without prompts is run as it stands (the set-up
  build, the install, pip, the examples' build) or is named as run by
  another test (the test command, the Debian packages): each such block
  must be one this test knows.  Output shown after it ("... prints:" and a
  block, or "which prints `X`") is compared with the end of its output.
- In a block of "$ " prompts each command is run and its standard output
  and error must be the lines that follow it, to the byte, each stream's
  lines in their order.
  Commands that start a debugger are run with no input and their output is
  not compared.  The blocks of one section share a shell, so that a map
  exported in one holds in the next, as for a reader who follows along.

The set-up build makes the programs, installed into a DESTDIR under
/usr/local whose bin/ comes first on PATH; pkg-config and the loader are
pointed there, as a real install would need no telling.  The fixtures the
prose describes (a program to debug, a package tree with leaked paths, a
machine where /home/u/proj exists) are made before their block; the last
only in a mount name space of its own, so the block is left out where
none can be made."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, BUILD = sys.argv[1], sys.argv[2]


def built_for():
    """The Python the build made its module for: the README's python3."""
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("DIRWARP_PYTHON_EXECUTABLE:"):
                return line.rstrip("\n").split("=", 1)[1]
    return "/usr/bin/python3"


PYTHON = built_for()

# Blocks without prompts, by how they begin.
RUN = "run"
COMMAND_BLOCKS = [
    ("apt-get update && apt-get install -y cmake g++ ninja-build pkgconf", RUN),
    ("apt-get update && apt-get install -y cmake g++ ninja-build git", "the test command: CI runs it"),
    ("cmake --install build/release --prefix /usr/local", RUN),
    ("python3 -m venv --system-site-packages venv", RUN),
    ("cmake -S examples -B build/example", RUN),
    ("dpkg-buildpackage -us -uc -b", "the test debian_packages builds, installs and purges the packages"),
]

# Made before the block that holds the command.
FIXTURES = {
    "dirwarp-map gdb > undo.gdb": "printf 'int main(void) { return 0; }\\n' >prog.c && cc -g -o prog prog.c",
    "dirwarp-map scan -l -r pkg": (
        "mkdir -p pkg/usr/lib/pkgconfig && "
        "printf 'prefix=/usr\\nexec_prefix=${prefix}\\nincludedir=/b/p-1.2/include\\n"
        "Cflags: -I/b/p-1.2/include\\n' >pkg/usr/lib/pkgconfig/p.pc && "
        "printf '\\177ELF\\0\\0\\0/b/p-1.2/src\\0' >pkg/usr/lib/libp.so.1"
    ),
    "BUILD_PATH_PREFIX_MAP='/home/u/proj=/src": "mkdir -p /home/u/proj",
    # A library built in /b/p-1.2 with its build RPATH, and a .pc file.
    "dirwarp-map scan p_1.2_amd64.deb": (
        "mkdir -p /b/p-1.2 deb/DEBIAN deb/usr/lib/pkgconfig && "
        "printf 'const char *p_where(void) { return __FILE__; }\\n' >/b/p-1.2/p.c && "
        "(cd /b/p-1.2 && gcc -g -gz=zlib -fPIC -shared -Wl,-rpath,/b/p-1.2/lib "
        "-o libp.so.1 /b/p-1.2/p.c) && cp /b/p-1.2/libp.so.1 deb/usr/lib/ && "
        "printf 'Package: p\\nVersion: 1.2\\nArchitecture: all\\nMaintainer: m "
        "<m@example.org>\\nDescription: p\\n' >deb/DEBIAN/control && "
        "printf 'prefix=/usr\\nexec_prefix=${prefix}\\nincludedir=/b/p-1.2/include\\n"
        "Cflags: -I/b/p-1.2/include\\n' >deb/usr/lib/pkgconfig/p.pc && "
        "dpkg-deb --root-owner-group -Zxz -b deb p_1.2_amd64.deb >/dev/null"
    ),
}
NEEDS_HOME = "BUILD_PATH_PREFIX_MAP='/home/u/proj=/src"
DEBUGGERS = re.compile(r"(^|&& )(gdb|lldb) ")


class Block:
    def __init__(self, lang, lines, line, before, after):
        self.lang, self.lines, self.line, self.before, self.after = lang, lines, line, before, after
        self.section = None


def parse(text):
    """The fenced blocks, each with its section, the prose line before it
    and what follows it: the next block when the prose says it prints, or
    the text of 'which prints `X`'."""
    lines = text.split("\n")
    found, section, last, i = [], None, "", 0
    while i < len(lines):
        fence = re.match(r"^```(\S*)$", lines[i])
        if fence:
            end = i + 1
            while not lines[end].startswith("```"):
                end += 1
            block = Block(fence.group(1), lines[i + 1 : end], i + 1, last, None)
            block.section = section
            found.append(block)
            i = end + 1
            continue
        if lines[i].startswith("#"):
            section = lines[i]
        if lines[i].strip():
            last = lines[i]
        i += 1
    for block, following in zip(found, found[1:] + [None]):
        if following and following.lang == "" and following.before.rstrip().endswith("prints:"):
            block.after = following.lines
    for block in found:
        start = block.line + len(block.lines) + 1
        rest = "\n".join(lines[start : start + 3])
        prints = re.match(r"\s*which prints `([^`]*)`", rest)
        if prints:
            block.after = [prints.group(1)]
    return found


def session(block):
    """(command, the output lines shown after it) for each prompt."""
    commands = []
    for line in block.lines:
        if line.startswith("$ "):
            commands.append((line[2:], []))
        elif commands:
            commands[-1][1].append(line)
        else:
            raise SystemExit(f"README.md:{block.line}: output before the first prompt")
    return commands


def main():
    text = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
    blocks = [b for b in parse(text) if b.lang == "sh"]
    scratch = tempfile.mkdtemp()
    try:
        return run(blocks, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def environment(scratch, tree):
    tools = os.path.join(scratch, "tools")
    os.makedirs(tools)
    # apt-get stands in for itself when what it would install is there.
    with open(os.path.join(tools, "apt-get"), "w") as f:
        f.write(
            "#!/bin/sh\n[ \"$1\" = install ] || exit 0\nshift\nfor p; do case $p in -*) continue;; esac\n"
            "  dpkg-query -W -f='${Status}' \"$p\" 2>/dev/null | grep -q 'install ok installed' ||"
            " { echo \"apt-get: $p is not installed\" >&2; exit 1; }\ndone\n"
        )
    os.chmod(os.path.join(tools, "apt-get"), 0o755)
    # The README's python3 is the system's, the one the module is built for.
    os.symlink(PYTHON, os.path.join(tools, "python3"))
    root = os.path.join(scratch, "root")
    libdir = os.path.join(root, "usr/local/lib")
    env = {k: v for k, v in os.environ.items() if k not in ("BUILD_PATH_PREFIX_MAP", "PYTHONPATH", "CDPATH")}
    env.update(
        PATH=f"{root}/usr/local/bin:{tools}:{env.get('PATH', '/usr/bin:/bin')}",
        DESTDIR=root,
        PKG_CONFIG_PATH=f"{libdir}/pkgconfig",
        PKG_CONFIG_SYSROOT_DIR=root,
        LD_LIBRARY_PATH=libdir,
        HOME=os.path.join(scratch, "home"),
        LC_ALL="C.UTF-8",
        # pip needs nothing from an index here, and must not wait for one.
        PIP_NO_INDEX="1",
        PIP_DISABLE_PIP_VERSION_CHECK="1",
    )
    os.makedirs(env["HOME"])
    return env


def own_home():
    """Whether a private tmpfs can cover /home for the block that needs
    /home/u/proj, while /src stays absent."""
    if os.path.exists("/src") or not shutil.which("unshare"):
        return False
    probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs none /home"], capture_output=True)
    return probe.returncode == 0


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


def split(text):
    return text.split("\n")[:-1] if text.endswith("\n") else text.split("\n") if text else []


def interleaves(shown, out, err):
    """Whether the lines shown are those of standard output and standard
    error, each in its order: how they meet on a terminal depends on when
    the program flushed, which a file does not keep."""
    # can[i][j]: the first i + j lines shown are the first i of out and j of err.
    can = [[False] * (len(err) + 1) for _ in range(len(out) + 1)]
    can[0][0] = True
    for i in range(len(out) + 1):
        for j in range(len(err) + 1):
            k = i + j - 1
            if (i or j) and k < len(shown):
                can[i][j] = (i > 0 and can[i - 1][j] and out[i - 1] == shown[k]) or (
                    j > 0 and can[i][j - 1] and err[j - 1] == shown[k]
                )
    return len(out) + len(err) == len(shown) and can[len(out)][len(err)]


def run(blocks, scratch):
    tree = os.path.join(scratch, "src")
    subprocess.run(
        f"mkdir {tree} && tar -C '{SOURCE}' -c --exclude=./build --exclude=./.git --exclude='./obj-*' . | tar -x -C {tree}",
        shell=True,
        check=True,
    )
    env = environment(scratch, tree)
    home = own_home()
    failures, ran, skipped = [], 0, []

    # The blocks of one section, in order, in one shell.
    sections, order = {}, []
    for block in blocks:
        if block.section not in sections:
            sections[block.section] = []
            order.append(block.section)
        sections[block.section].append(block)

    for section in order:
        script, checks = ["cd " + tree], []
        for block in sections[section]:
            where = f"README.md:{block.line}"
            if not any(line.startswith("$ ") for line in block.lines):
                how = next((h for start, h in COMMAND_BLOCKS if block.lines[0].startswith(start)), None)
                if how is None:
                    failures.append(f"{where}: a block of commands this test does not know: {block.lines[0]}")
                    continue
                if how != RUN:
                    skipped.append(f"{where}: {how}")
                    continue
                n = len(checks)
                command = "\n".join(block.lines).replace("-DCMAKE_PREFIX_PATH=/usr/local", '-DCMAKE_PREFIX_PATH="$DESTDIR/usr/local"')
                script.append(f"{{ {command}\n}} >{scratch}/out.{n} 2>&1 </dev/null; echo $? >{scratch}/status.{n}")
                checks.append((where, block.lines[0], block.after or [], "tail"))
                continue
            text = "\n".join(block.lines)
            if NEEDS_HOME in text and not home:
                skipped.append(f"{where}: no mount name space for /home/u/proj here")
                continue
            for key, setup in FIXTURES.items():
                if key in text:
                    script.append(setup)
            for command, shown in session(block):
                n = len(checks)
                script.append(
                    f"{{ {command}\n}} >{scratch}/out.{n} 2>{scratch}/err.{n} </dev/null; echo $? >{scratch}/status.{n}"
                )
                kind = "debugger" if DEBUGGERS.search(command) else "whole"
                checks.append((where, command, shown, kind))
        if not checks:
            continue
        argv = ["bash", "-c", "\n".join(script)]
        if home:
            argv = ["unshare", "-m", "sh", "-c", 'mount -t tmpfs none /home && exec "$@"', "sh", *argv]
        subprocess.run(argv, env=env, check=False)
        for n, (where, command, shown, kind) in enumerate(checks):
            ran += 1
            try:
                got = read(f"{scratch}/out.{n}")
                status = int(open(f"{scratch}/status.{n}").read())
            except FileNotFoundError:
                failures.append(f"{where}: $ {command}\n  not run: an earlier command ended the shell")
                continue
            lines = split(got)
            errors = split(read(f"{scratch}/err.{n}"))
            if kind == "debugger":
                if status != 0:
                    failures.append(f"{where}: $ {command}\n  status {status}:\n{got}")
            elif kind == "tail":
                if status != 0 or (shown and lines[-len(shown) :] != shown):
                    failures.append(
                        f"{where}: {command}\n  status {status}, output ends:\n"
                        + "\n".join(lines[-max(len(shown), 20) :])
                        + ("\n  wanted at the end:\n" + "\n".join(shown) if shown else "")
                    )
            elif not interleaves(shown, lines, errors):
                failures.append(
                    f"{where}: $ {command}\n  printed:\n"
                    + "\n".join(lines)
                    + ("\n  and on standard error:\n" + "\n".join(errors) if errors else "")
                    + "\n  the README shows:\n"
                    + "\n".join(shown)
                )
        for name in os.listdir(scratch):
            if name.startswith(("out.", "err.", "status.")):
                os.remove(os.path.join(scratch, name))

    for line in skipped:
        print(f"not run here: {line}")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"README commands: {ran} run, {len(failures)} failed")
    return 1 if failures else 0


sys.exit(main())
