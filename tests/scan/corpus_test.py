# SPDX-License-Identifier: ISC
#
# scan against real packages, downloaded from Debian's archive and npm's
# registry: Debian packages that carry their build path and some that do
# not, the package whose empty manual page once made scan fail, Go's
# sources with their test data (sparse tars, pax headers), a package of
# detached debug information, npm packages with native code and with
# source maps.  Each is unpacked the slow way, every layer
# by Debian's own tools (ar, tar, gzip, xz, zstd, bzip2, unzip, objcopy
# for compressed debug sections), into a reference of the members that
# hold the prefix where a path starts; scan's verdict and its set of
# leaking members must be the same.  A registry that cannot be reached is
# a skip (status 77), said on standard error.
#
#   corpus_test.py DIRWARP_MAP

import fnmatch
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Go's own test data that is corrupt on purpose (a tar truncated inside a
# member header claiming 16 GiB, a bzip2 stream that fails, an ar archive
# with a damaged member header): errors that scan is right to give, passed
# over as a project would with --exclude.
GO_CORRUPT = ['writer-big.tar', 'writer-big-long.tar', 'fail-issue5747.bz2',
              'test_go1.11_999b.a']

# (registry, what to fetch, the prefix its builds use, members passed
# over)
ARTIFACTS = [
    ('apt', 'libgflags2.2', '/build', []),       # __FILE__ in .rodata
    ('apt', 'libvidstab1.1', '/build', []),
    ('apt', 'libwebpdemux2', '/build', []),
    ('apt', 'r-cran-codetools', '/build', []),   # gzip'd R data
    ('apt', 'apt-transport-https', '/build', []),  # a changelog naming it
    ('apt', 'clang-format-19', '/build', []),    # its empty run-clang-tidy page
    ('apt', 'hello', '/build', []),
    ('apt', 'acl', '/build', []),
    ('apt', 'abootimg', '/build', []),
    # Go's test data: sparse tars, pax headers, ELF and PE files of other
    # builds (glibc's and mingw's build paths in them).
    ('apt', 'golang-1.19-src', '/build', GO_CORRUPT),
    # Detached debug information under /usr/lib/debug, its DWARF
    # compressed.
    ('apt', 'libc6-dbg', '/build', []),
    ('apt', 'hello-dbgsym', '/build', []),       # where debug packages are served
    ('npm', 'bufferutil@4.0.8', 'D:\\a', []),    # prebuilt native modules
    ('npm', 'utf-8-validate@6.0.3', 'D:\\a', []),
    ('npm', 'ms@2.1.3', '/home/runner', []),
    # Source maps (.js.map) beside the bundles, relative sources: clean.
    ('npm', 'preact@10.19.3', '/home/runner', []),
]

OPTIONAL = {'hello-dbgsym'}

NAME = re.compile(rb'[A-Za-z0-9._+~\x80-\xff-]')
OPTION_RUN = re.compile(rb'-[A-Za-z0-9_-]*/*')


def name_byte(c):
    return NAME.fullmatch(bytes([c])) is not None


def starts_path(data, at):
    """Whether a path may begin at data[at], by the bytes before it."""
    j = at
    while j > 0 and (data[j - 1] == ord('/') or name_byte(data[j - 1])):
        j -= 1
    run = data[j:at]
    return (run == b'' or run.strip(b'/') == b'' or
            OPTION_RUN.fullmatch(run) is not None)


def holds(data, prefix, start=0):
    """Whether prefix occurs in data from start where a path starts and a
    name ends."""
    key = prefix.encode()
    at = data.find(key, start)
    while at >= 0:
        end = at + len(key)
        if ((end == len(data) or not name_byte(data[end])) and
                starts_path(data, at)):
            return True
        at = data.find(key, at + 1)
    return False


def mimes(paths):
    """The MIME type of each of paths, by file(1): one run for many."""
    kinds = []
    for at in range(0, len(paths), 512):
        chunk = paths[at:at + 512]
        out = subprocess.run(['file', '--brief', '--mime-type', '--'] + chunk,
                             capture_output=True, text=True,
                             check=True).stdout.splitlines()
        if len(out) != len(chunk):  # a name holding a newline
            out = [subprocess.run(['file', '--brief', '--mime-type', '--', p],
                                  capture_output=True, text=True,
                                  check=True).stdout.strip() for p in chunk]
        kinds += out
    return kinds


def single_name(container):
    base = container.rsplit('/', 1)[-1]
    for suffix, becomes in (('.gz', ''), ('.xz', ''), ('.zst', ''),
                            ('.bz2', ''), ('.lz4', ''), ('.lz', ''),
                            ('.Z', ''), ('.tgz', '.tar')):
        if len(base) > len(suffix) and base.endswith(suffix):
            return base[:-len(suffix)] + becomes
    return 'data'


DECOMPRESS = {
    'application/gzip': ['gzip', '-dc'],
    'application/x-xz': ['xz', '-dc'],
    'application/zstd': ['zstd', '-dcq'],
    'application/x-bzip2': ['bzip2', '-dc'],
}

ELF = {'application/x-executable', 'application/x-sharedlib',
       'application/x-pie-executable', 'application/x-object'}


# A file is searched in blocks of its data, its holes passed over (Go's
# sparse test tars expand to files of some GiB that are nearly all holes),
# each block with the bytes around it that tell where a path starts.
BLOCK = 16 << 20
CONTEXT = 4096


def data_ranges(fd, size):
    """The ranges of the file that hold data, by SEEK_DATA and SEEK_HOLE."""
    at = 0
    while at < size:
        try:
            start = os.lseek(fd, at, os.SEEK_DATA)
        except OSError:  # no data after at
            return
        end = os.lseek(fd, start, os.SEEK_HOLE)
        yield start, end
        at = end


def file_holds(path, prefix):
    with open(path, 'rb') as f:
        for start, end in data_ranges(f.fileno(), os.fstat(f.fileno()).st_size):
            for at in range(start, end, BLOCK):
                back = min(CONTEXT, at)
                f.seek(at - back)
                if holds(f.read(back + BLOCK + CONTEXT), prefix, back):
                    return True
    return False


class Reference:
    """The chains of the members under a file that hold prefix, found by
    unpacking every layer with Debian's tools; the members whose names
    excluded matches (scan's --exclude, test data corrupt on purpose) are
    passed over with all they hold."""

    def __init__(self, prefix, work, excluded):
        self.prefix, self.work, self.excluded = prefix, work, excluded
        self.found = set()

    def passed_over(self, name):
        last = name.rstrip('/').rsplit('/', 1)[-1]
        return any(fnmatch.fnmatchcase(last, g) for g in self.excluded)

    def members(self, listing, directory, chain):
        """The members an archive lists that were extracted as files or
        links (an extraction that failed part way gives those it made),
        each with its type."""
        found = []
        for name in listing.splitlines():
            path = os.path.join(directory, name)
            if self.passed_over(name):
                continue
            if os.path.islink(path):
                if holds(os.fsencode(os.readlink(path)), self.prefix):
                    self.found.add(tuple(chain + [name]))
            elif os.path.isfile(path):
                found.append((name, path))
        for (name, path), kind in zip(found, mimes([p for _, p in found])):
            self.add(path, kind, chain + [name])

    def unpacked(self, command, listing, chain, path):
        inner = tempfile.mkdtemp(dir=self.work)
        names = subprocess.run(listing, capture_output=True, text=True,
                               errors='surrogateescape', cwd=inner)
        subprocess.run([part.replace('@', inner) for part in command],
                       cwd=inner, capture_output=True)
        if names.returncode != 0 and not names.stdout:
            # Not read as an archive: searched as data, as scan does.
            self.search(path, chain)
        else:
            self.members(names.stdout, inner, chain)
        shutil.rmtree(inner)

    def add(self, path, kind, chain):
        """Adds the chains of the members under path, of type kind, that
        hold the prefix; chain names path."""
        whole = os.path.abspath(path)
        if kind in ('application/vnd.debian.binary-package',
                    'application/x-archive'):
            self.unpacked(['ar', 'x', whole], ['ar', 't', whole], chain, whole)
        elif kind == 'application/x-tar':
            self.unpacked(['tar', '-xf', whole, '-C', '@'],
                          ['tar', '-tf', whole], chain, whole)
        elif kind == 'application/zip':
            self.unpacked(['unzip', '-qq', whole, '-d', '@'],
                          ['zipinfo', '-1', whole], chain, whole)
        elif kind in DECOMPRESS:
            self.expanded(whole, kind, chain)
        elif kind in ELF:
            self.elf(whole, chain)
        else:
            self.search(whole, chain)

    def expanded(self, path, kind, chain):
        inner = tempfile.mkdtemp(dir=self.work)
        out = os.path.join(inner, 'content')
        # What a decoder gives is read even when it complains after it
        # (gzip's trailing garbage).
        with open(out, 'wb') as f:
            subprocess.run(DECOMPRESS[kind] + [path], stdout=f,
                           stderr=subprocess.DEVNULL)
        inside = mimes([out])[0]
        # A compressed tar's members are the stream's own.
        if inside == 'application/x-tar':
            self.add(out, inside, chain)
        else:
            self.add(out, inside, chain + [single_name(chain[-1])])
        shutil.rmtree(inner)

    def elf(self, path, chain):
        inner = tempfile.mkdtemp(dir=self.work)
        target = os.path.join(inner, 'expanded')
        done = subprocess.run(['objcopy', '--decompress-debug-sections', path,
                               target], capture_output=True)
        # An ELF file objcopy cannot rewrite (test data of odd forms) is
        # searched as it lies.
        self.search(target if done.returncode == 0 else path, chain)
        shutil.rmtree(inner)

    def search(self, path, chain):
        if file_holds(path, self.prefix):
            self.found.add(tuple(chain))


def fetch(registry, what, into):
    """The file fetched, or None when the registry did not give it."""
    if registry == 'apt':
        command = ['apt-get', 'download', '-o', 'Acquire::http::Timeout=20',
                   '-o', 'Acquire::Retries=0', what]
    else:
        if shutil.which('npm') is None:
            return None
        command = ['npm', 'pack', '--silent', '--fetch-timeout=20000',
                   '--fetch-retries=0', what]
    before = set(os.listdir(into))
    try:
        done = subprocess.run(command, cwd=into, capture_output=True,
                              timeout=120)
    except subprocess.TimeoutExpired:
        return None
    new = sorted(set(os.listdir(into)) - before)
    if done.returncode != 0 or len(new) != 1:
        return None
    return new[0]


def scanned(tool, name, prefix, excluded, cwd):
    done = subprocess.run([tool, 'scan', '--format=json', '-e', prefix] +
                          ['--exclude=' + g for g in excluded] + [name],
                          cwd=cwd, capture_output=True)
    found, errors = set(), []
    for line in done.stdout.decode().splitlines():
        record = json.loads(line)
        if record['type'] == 'finding':
            found.add(tuple(record['path']))
        elif record['type'] == 'error':
            errors.append(record)
    return done.returncode, found, errors, done.stderr.decode()


def main():
    tool = os.path.abspath(sys.argv[1])
    failures, checked, unreachable = [], 0, []
    with tempfile.TemporaryDirectory() as work:
        downloads = os.path.join(work, 'downloads')
        os.mkdir(downloads)
        for registry, what, prefix, excluded in ARTIFACTS:
            if registry in unreachable:
                continue
            name = fetch(registry, what, downloads)
            if name is None:
                if what in OPTIONAL:
                    print('skipped %s: not served by this machine\'s %s '
                          'sources' % (what, registry), file=sys.stderr)
                    continue
                print('skipped the %s packages: %s did not give %s' %
                      (registry, registry, what), file=sys.stderr)
                unreachable.append(registry)
                continue
            path = os.path.join(downloads, name)
            reference = Reference(prefix, work, excluded)
            reference.add(path, mimes([path])[0], [name])
            expected = reference.found
            status, found, errors, err = scanned(tool, name, prefix,
                                                 excluded, downloads)
            checked += 1
            verdict = 1 if expected else 0
            if status != verdict or found != expected or errors:
                failures.append('%s: status %d, expected %d\n'
                                '  scan alone: %s\n  reference alone: %s\n'
                                '  errors: %s%s' % (
                                    name, status, verdict,
                                    sorted(found - expected),
                                    sorted(expected - found), errors, err))
            else:
                print('%s: %d leaking members, as the reference' %
                      (name, len(found)))
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    if checked == 0:
        print('skipped: no registry could be reached', file=sys.stderr)
        return 77
    return 0


if __name__ == '__main__':
    sys.exit(main())
