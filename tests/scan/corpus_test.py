# SPDX-License-Identifier: ISC
#
# scan against real packages, downloaded from Debian's archive and npm's
# registry: Debian packages that carry their build path and some that do
# not, the package whose empty manual page once made scan fail, npm
# packages with native code.  Each is unpacked the slow way, every layer
# by Debian's own tools (ar, tar, gzip, xz, zstd, bzip2, unzip, objcopy
# for compressed debug sections), into a reference of the members that
# hold the prefix where a path starts; scan's verdict and its set of
# leaking members must be the same.  A registry that cannot be reached is
# a skip (status 77), said on standard error.
#
#   corpus_test.py DIRWARP_MAP

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

# (registry, what to fetch, the prefix its builds use)
ARTIFACTS = [
    ('apt', 'libgflags2.2', '/build'),       # __FILE__ in .rodata
    ('apt', 'libvidstab1.1', '/build'),
    ('apt', 'libwebpdemux2', '/build'),
    ('apt', 'r-cran-codetools', '/build'),   # gzip'd R data
    ('apt', 'apt-transport-https', '/build'),  # a changelog naming it
    ('apt', 'clang-format-19', '/build'),    # its empty run-clang-tidy page
    ('apt', 'hello', '/build'),
    ('apt', 'acl', '/build'),
    ('apt', 'abootimg', '/build'),
    ('apt', 'hello-dbgsym', '/build'),       # where debug packages are served
    ('npm', 'bufferutil@4.0.8', 'D:\\a'),    # prebuilt native modules
    ('npm', 'utf-8-validate@6.0.3', 'D:\\a'),
    ('npm', 'ms@2.1.3', '/home/runner'),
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


def holds(data, prefix):
    """Whether prefix occurs in data where a path starts and a name ends."""
    key = prefix.encode()
    at = data.find(key)
    while at >= 0:
        end = at + len(key)
        if ((end == len(data) or not name_byte(data[end])) and
                starts_path(data, at)):
            return True
        at = data.find(key, at + 1)
    return False


def mime(path):
    return subprocess.run(['file', '--brief', '--mime-type', path],
                          capture_output=True, text=True,
                          check=True).stdout.strip()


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


def members(listing, directory):
    """The names an archive lists that were extracted as files or links."""
    for name in listing.splitlines():
        path = os.path.join(directory, name)
        if os.path.islink(path) or os.path.isfile(path):
            yield name, path


def reference(path, chain, prefix, work, found):
    """Adds to found the chains of the members under path that leak."""
    kind = mime(path)
    inner = tempfile.mkdtemp(dir=work)
    if kind in ('application/vnd.debian.binary-package', 'application/x-archive'):
        listing = subprocess.run(['ar', 't', os.path.abspath(path)], cwd=inner,
                                 capture_output=True, text=True, check=True).stdout
        subprocess.run(['ar', 'x', os.path.abspath(path)], cwd=inner, check=True)
        for name, member in members(listing, inner):
            reference(member, chain + [name], prefix, work, found)
    elif kind == 'application/x-tar':
        listing = subprocess.run(['tar', '-tf', path], capture_output=True,
                                 text=True, check=True).stdout
        subprocess.run(['tar', '-xf', path, '-C', inner], check=True)
        for name, member in members(listing, inner):
            if os.path.islink(member):
                if holds(os.readlink(member).encode(), prefix):
                    found.add(tuple(chain + [name]))
            else:
                reference(member, chain + [name], prefix, work, found)
    elif kind == 'application/zip':
        listing = subprocess.run(['zipinfo', '-1', path], capture_output=True,
                                 text=True, check=True).stdout
        subprocess.run(['unzip', '-qq', path, '-d', inner], check=True)
        for name, member in members(listing, inner):
            reference(member, chain + [name], prefix, work, found)
    elif kind in DECOMPRESS:
        out = os.path.join(inner, 'content')
        with open(out, 'wb') as f:
            subprocess.run(DECOMPRESS[kind] + [path], stdout=f, check=True)
        # A compressed tar's members are the stream's own.
        if mime(out) == 'application/x-tar':
            reference(out, chain, prefix, work, found)
        else:
            reference(out, chain + [single_name(chain[-1])], prefix, work,
                      found)
    else:
        target = path
        if kind in ELF:
            target = os.path.join(inner, 'expanded')
            subprocess.run(['objcopy', '--decompress-debug-sections', path,
                            target], check=True, capture_output=True)
        with open(target, 'rb') as f:
            if holds(f.read(), prefix):
                found.add(tuple(chain))
    shutil.rmtree(inner)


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


def scanned(tool, name, prefix, cwd):
    done = subprocess.run([tool, 'scan', '--format=json', '-e', prefix, name],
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
        for registry, what, prefix in ARTIFACTS:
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
            expected = set()
            reference(path, [name], prefix, work, expected)
            status, found, errors, err = scanned(tool, name, prefix,
                                                 downloads)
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
