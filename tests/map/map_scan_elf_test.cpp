// SPDX-License-Identifier: ISC
//
// dirwarp-map scan over ELF files: built by hand in each test (a small
// Python writer of ELF objects, so that a byte can stand exactly where a
// case needs it: between sections, after the headers, in a compressed
// section that lies about its size) and by the real tools (gcc, ar, go,
// rustc where installed).  Each case: the exit status, the findings with
// their kind, section, offset, unit, attribute and hint, and the errors,
// as a JSON parser reads them; the bombs under an address-space limit
// that reading them whole would pass.

#include "cases.hpp"
#include "run.hpp"
#include "tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char *const tool = DIRWARP_MAP;

std::string test_path()
{
    const char *path = getenv("PATH");
    return std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin");
}

// Runs script with sh in dir, with the test's own PATH; its outcome.
Outcome sh(const std::string &dir, const std::string &script)
{
    return run(
        "/bin/sh",
        {.args = {"-c", script},
         .env = {test_path(), "HOME=" + dir, "GOCACHE=" + dir + "/.gocache",
                 "GOFLAGS=-mod=mod", "GO111MODULE=on", "SOURCE_DATE_EPOCH=0"},
         .cwd = dir});
}

// elf.py, written into the tree: elf() makes a relocatable x86-64 object
// of the sections given, laid out in order after the ELF header, then the
// section names, the section headers and tail.
//   section(name, data, type=1, flags=0, gap=b'', at=None, size=None):
//     gap: bytes before the section's own, in no section; at and size:
//     the header's offset and size when not the data's own.
//   chdr(kind, size): a compression header (1 zlib, 2 zstd) claiming size.
const char *const elf_py = R"py(
import struct, subprocess, zlib
def section(name, data=b'', type=1, flags=0, gap=b'', at=None, size=None):
    return dict(name=name, data=data, type=type, flags=flags, gap=gap,
                at=at, size=size)
def chdr(kind, size):
    return struct.pack('<IIQQ', kind, 0, size, 1)
def zstd(data, *options):
    return subprocess.run(['zstd', '-q', '-c', *options], input=data,
                          stdout=subprocess.PIPE, check=True).stdout
def elf(sections, tail=b'', ident=b''):
    body = bytearray(64)
    names = bytearray(b'\0')
    headers = [bytes(64)]
    for s in sections + [section('.shstrtab', type=3)]:
        if s['name'] == '.shstrtab':
            s['data'] = bytes(names) + b'.shstrtab\0'
        name = len(names)
        names += s['name'].encode() + b'\0'
        body += s['gap']
        at = len(body) if s['at'] is None else s['at']
        size = len(s['data']) if s['size'] is None else s['size']
        body += s['data']
        headers.append(struct.pack('<IIQQQQIIQQ', name, s['type'], s['flags'],
                                   0, at, size, 0, 0, 1, 0))
    shoff = len(body)
    body += b''.join(headers) + tail
    count = len(headers)
    body[0:64] = (b'\x7fELF\x02\x01\x01' + ident.ljust(9, b'\0') +
                  struct.pack('<HHIQQQIHHHHHH', 1, 62, 1, 0, 0, shoff, 0,
                              64, 0, 0, 64, count, count - 1))
    return bytes(body)
def write(name, data):
    open(name, 'wb').write(data)
)py";

// The records of scan's JSON Lines, read by Python's json module: a line
// a record, the tree's directory shown as T.
//   finding:
//   PATH!MEMBER...|KIND|SECTION|@OFFSET|TEXT|CU|COMP_DIR|ATTRIBUTE|HINT error:
//   error|PATH!MEMBER...|MESSAGE summary: summary|FILES|MEMBERS|FINDINGS|ERRORS
const char *const read_json = R"(
import json, sys
tree = sys.argv[1]
def t(s):
    return (s or '').replace(tree, 'T')
for line in sys.stdin:
    r = json.loads(line)
    path = t('!'.join(r.get('path', [])))
    if r['type'] == 'finding':
        print('|'.join([path, r['kind'], r['section'] or '',
                        '@%d' % r['offset'], t(r['text']), t(r.get('cu')),
                        t(r.get('comp_dir')), r.get('attribute', ''),
                        t(r['hint'])]))
    elif r['type'] == 'error':
        print('|'.join(['error', path, r['message']]))
    else:
        print('summary|%d|%d|%d|%d' % (r['files'], r['members'],
                                       r['findings'], r['errors']))
)";

// Whether text matches pattern, where "*" stands for any bytes.
bool matches(std::string_view text, std::string_view pattern)
{
    const size_t star = pattern.find('*');
    if (star == std::string_view::npos)
        return text == pattern;
    if (!text.starts_with(pattern.substr(0, star)))
        return false;
    text.remove_prefix(star);
    pattern.remove_prefix(star + 1);
    for (size_t at = 0; at <= text.size(); ++at)
        if (matches(text.substr(at), pattern))
            return true;
    return false;
}

struct Case {
    const char *what;
    std::string script; // makes the files in a tree holding b/p
    std::vector<std::string> files;
    int status;
    std::vector<std::string> lines; // patterns, each matching a line
    std::string map = "/x=/b";      // T for the tree's directory
    std::vector<std::string> options = {};
    std::optional<rlim_t> memory = std::nullopt; // RLIMIT_AS
    const char *needs = nullptr; // a command that fails where it is missing
    std::string note = {};       // a pattern a line of standard error matches
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.what;
}

std::string with_tree(std::string text, const std::string &dir)
{
    for (size_t at = 0; (at = text.find('T', at)) != std::string::npos;
         at += dir.size())
        text.replace(at, 1, dir);
    return text;
}

class ElfCases : public testing::TestWithParam<Case> {};

TEST_P(ElfCases, StatusFindingsErrors)
{
    const Case &c = GetParam();
    if (c.needs != nullptr &&
        sh("/", std::string(c.needs) + " >/dev/null 2>&1").status != 0)
        GTEST_SKIP() << "\"" << c.needs << "\" fails: not installed";
    const Tree tree({});
    const Outcome made =
        sh(tree.dir(), "mkdir -p b/p && cat > elf.py <<'EOF'\n" +
                           std::string(elf_py) + "EOF\n" + c.script);
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::string> args{"scan", "--format=json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), c.files.begin(), c.files.end());
    const Outcome scanned =
        run(tool, {.args = args,
                   .map = with_tree(c.map, tree.dir()),
                   .memory_limit = sanitized ? std::nullopt : c.memory,
                   .cwd = tree.dir()});
    const Outcome parsed =
        run("/usr/bin/env", {.args = {"python3", "-c", read_json, tree.dir()},
                             .input = scanned.out,
                             .env = {test_path()}});
    ASSERT_EQ(parsed.status, 0) << parsed.err << scanned.out << scanned.err;
    std::vector<std::string> lines;
    for (size_t at = 0; at < parsed.out.size();) {
        const size_t eol = parsed.out.find('\n', at);
        lines.push_back(parsed.out.substr(at, eol - at));
        at = eol + 1;
    }
    EXPECT_EQ(scanned.status, c.status)
        << scanned.err << testing::PrintToString(lines);
    for (const std::string &pattern : c.lines)
        EXPECT_TRUE(std::any_of(
            lines.begin(), lines.end(),
            [&](const std::string &l) { return matches(l, pattern); }))
            << pattern << "\namong\n"
            << testing::PrintToString(lines) << scanned.err;
    if (!c.note.empty()) {
        EXPECT_TRUE(matches(scanned.err, "*" + c.note + "\n*"))
            << c.note << "\nnot in\n"
            << scanned.err;
    }
}

std::string py(const std::string &body)
{
    return "python3 -c 'from elf import *\n" + body + "'";
}

const std::string hint = "|find the step that wrote the file and give it "
                         "the prefix map (BUILD_PATH_PREFIX_MAP, or its own "
                         "option) (/x=/b)";

INSTANTIATE_TEST_SUITE_P(
    Outside, ElfCases,
    testing::Values(
        Case{"data after the section headers",
             py("write(\"t\", elf([section(\".a\", b\"aaaa\")], "
                "tail=b\"\\n/b/y\\n\"))"),
             {"t"},
             1,
             {"t|data||@*|/b/y|||" + hint, "summary|1|0|1|0"}},
        Case{"a gap between two sections",
             py("write(\"t\", elf([section(\".a\", b\"aaaa\"), "
                "section(\".b\", b\"bbbb\", gap=b\"\\0/b/y\\0\")]))"),
             {"t"},
             1,
             {"t|data||@69|/b/y|||" + hint, "summary|1|0|1|0"}},
        Case{"a NOBITS section's range",
             py("write(\"t\", elf([section(\".bss\", b\"\\0/b/y\\0\", "
                "type=8)]))"),
             {"t"},
             1,
             {"t|data||@65|/b/y|||" + hint}},
        Case{"a NULL section's range",
             py("write(\"t\", elf([section(\".x\", b\"\\0/b/y\\0\", "
                "type=0)]))"),
             {"t"},
             1,
             {"t|data||@65|/b/y|||" + hint}},
        Case{"the ELF header's padding",
             py("write(\"t\", elf([section(\".a\", b\"aaaa\")], "
                "ident=b\"\\0\\0/b/y\"))"),
             {"t"},
             1,
             {"t|data||@9|/b/y|||" + hint}}),
    letters_name<testing::TestParamInfo<Case>>);

// A compressed section's header is a claim: the expansion is read as a
// stream and checked against it and the limit as it comes.
const std::string shf_compressed = "0x800";
const std::string debug_hint =
    "|the compiler recorded the build directory or source names: build "
    "with its prefix-map option (GCC or Clang: -ffile-prefix-map=/b=/x; "
    "rustc: --remap-path-prefix=/b=/x; Go: -trimpath)";
constexpr rlim_t mib = rlim_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    Compressed, ElfCases,
    testing::Values(
        Case{"zlib, SHF_COMPRESSED",
             py("d = b\"\\0/b/y\\0\"\n"
                "write(\"t\", elf([section(\".debug_str\", chdr(1, len(d)) + "
                "zlib.compress(d), flags=" +
                shf_compressed + ")]))"),
             {"t"},
             1,
             {"t|debug-info|.debug_str|@1|/b/y|||" + debug_hint}},
        Case{"zstd, SHF_COMPRESSED",
             py("d = b\"\\0/b/y\\0\"\n"
                "write(\"t\", elf([section(\".debug_str\", chdr(2, len(d)) + "
                "zstd(d), flags=" +
                shf_compressed + ")]))"),
             {"t"},
             1,
             {"t|debug-info|.debug_str|@1|/b/y|||" + debug_hint}},
        Case{"legacy .zdebug",
             py("import struct\nd = b\"\\0/b/y\\0\"\n"
                "write(\"t\", elf([section(\".zdebug_str\", b\"ZLIB\" + "
                "struct.pack(\">Q\", len(d)) + zlib.compress(d))]))"),
             {"t"},
             1,
             {"t|debug-info|.zdebug_str|@1|/b/y|||" + debug_hint}},
        // GCC writes each LTO section as a zstd frame, or a zlib stream,
        // with no header; some it stores as they are.
        Case{"GCC's LTO sections, zstd, zlib and stored",
             py("d = b\"\\0/b/y\\0\"\n"
                "write(\"t\", elf([section(\".gnu.lto_.decls.1\", zstd(d)), "
                "section(\".gnu.lto_.x.1\", zlib.compress(d)), "
                "section(\".gnu.lto_.opts\", d)]))"),
             {"t"},
             1,
             {"t|lto|.gnu.lto_.decls.1|@1|/b/y|*",
              "t|lto|.gnu.lto_.x.1|@1|/b/y|*", "t|lto|.gnu.lto_.opts|@1|/b/y|*",
              "summary|1|0|3|0"}},
        // Four files of some hundred bytes, each claiming a GiB: none is
        // allocated, each an error, every one reached.
        Case{"zstd sections claiming a GiB, four in one run",
             py("for n in \"1234\":\n"
                "    write(\"t\" + n, elf([section(\".debug_str\", "
                "chdr(2, 1 << 30) + zstd(b\"\\0/b/y\\0\"), flags=" +
                shf_compressed + ")]))"),
             {"t1", "t2", "t3", "t4"},
             2,
             {"error|t1|.debug_str: expands to 6 bytes, not the 1073741824 "
              "its header claims",
              "error|t4|.debug_str: expands to 6 bytes, not the 1073741824 "
              "its header claims",
              "t4|debug-info|.debug_str|@1|/b/y|*", "summary|4|0|4|4"},
             "/x=/b",
             {},
             256 * mib},
        Case{"a zlib section expanding past its claim",
             py("write(\"t\", elf([section(\".debug_str\", chdr(1, 3) + "
                "zlib.compress(b\"\\0/b/y\\0\"), flags=" +
                shf_compressed + ")]))"),
             {"t"},
             2,
             {"error|t|.debug_str: expands past the 3 bytes its header "
              "claims"}},
        Case{"a truncated zstd section",
             py("z = zstd(bytes(range(256)) * 64)\n"
                "write(\"t\", elf([section(\".debug_str\", chdr(2, 16384) + "
                "z[:len(z) // 2], flags=" +
                shf_compressed + ")]))"),
             {"t"},
             2,
             {"error|t|.debug_str: truncated zstd data"}},
        Case{"a zstd frame asking for a 2 GiB window",
             // Magic, a frame header of no size and a window of 2^31, one
             // raw block of one byte that is the last.
             py("z = bytes.fromhex(\"28b52ffd00a8090000\") + b\"x\"\n"
                "write(\"t\", elf([section(\".debug_str\", chdr(2, 1) + z, "
                "flags=" +
                shf_compressed + ")]))"),
             {"t"},
             2,
             {"error|t|.debug_str: zstd window larger than the limit of "
              "33554432 bytes"}},
        Case{"an unknown compression",
             py("write(\"t\", elf([section(\".debug_str\", chdr(7, 1) + "
                "b\"x\", flags=" +
                shf_compressed + ")]))"),
             {"t"},
             2,
             {"error|t|.debug_str: unsupported compression 7"}},
        Case{"a zlib section past --max-size",
             py("write(\"t\", elf([section(\".debug_str\", chdr(1, 2 << 20) "
                "+ zlib.compress(bytes(2 << 20)), flags=" +
                shf_compressed + ")]))"),
             {"t"},
             2,
             {"error|t|.debug_str: expands past the size limit of 1048576 "
              "bytes (--max-size)"},
             "/x=/b",
             {"--max-size=1M"}},
        // Of 300 KB, four sections of 128 MiB each, read whole a GiB
        // between them: searched in blocks, within 384 MiB of address
        // space, the path after each found.
        Case{"four 128 MiB zlib sections",
             py("c = zlib.compressobj(9)\n"
                "z = b\"\".join(c.compress(bytes(1 << 20)) for i in "
                "range(128)) + c.compress(b\"/b/y\\0\") + c.flush()\n"
                "s = chdr(1, (128 << 20) + 5) + z\n"
                "write(\"t\", elf([section(\".debug_\" + n, s, flags=" +
                shf_compressed +
                ") for n in (\"info\", \"str\", \"line\", \"abbrev\")]))"),
             {"t"},
             1,
             {"t|debug-info|.debug_info|@134217728|/b/y|*",
              "t|debug-info|.debug_abbrev|@134217728|/b/y|*",
              "summary|1|0|4|0"},
             "/x=/b",
             {},
             384 * mib}),
    letters_name<testing::TestParamInfo<Case>>);

// The bytes after a compressed section's stream (a zlib stream's end, a
// zstd frame not followed by another) are no stream's: searched as data,
// by their offset in the file.  A section named like GCC's LTO sections
// whose bytes only begin like a zlib stream is searched as it lies, after
// a note; one that begins with a zstd frame's magic claims to be one.
const std::string data_hint = "|||" + hint;

INSTANTIATE_TEST_SUITE_P(
    AfterStreams, ElfCases,
    testing::Values(
        // Each file a way a stream ends before its section: zlib, a zstd
        // frame, two frames, a legacy .zdebug stream, an LTO section's.
        Case{"bytes after a stream, in each kind of compressed section",
             py("d = b\"\\0/b/y\\0\"\n"
                "z = b\"\\0/b/z\\0\"\n"
                "import struct\n"
                "for n, s in ((\"zlib\", chdr(1, len(d)) + zlib.compress(d)), "
                "(\"zstd\", chdr(2, len(d)) + zstd(d)), "
                "(\"frames\", chdr(2, 12) + zstd(d) + "
                "zstd(b\"\\0/b/w\\0\"))):\n"
                "    write(n, elf([section(\".debug_str\", s + z, flags=" +
                shf_compressed +
                ")]))\n"
                "write(\"zdebug\", elf([section(\".zdebug_str\", b\"ZLIB\" + "
                "struct.pack(\">Q\", len(d)) + zlib.compress(d) + z)]))\n"
                "write(\"lto\", elf([section(\".gnu.lto_.decls.1\", "
                "zlib.compress(d) + z)]))"),
             {"zlib", "zstd", "frames", "zdebug", "lto"},
             1,
             {"zlib|debug-info|.debug_str|@1|/b/y|*",
              "zlib|data||@*|/b/z" + data_hint,
              "zstd|debug-info|.debug_str|@1|/b/y|*",
              "zstd|data||@*|/b/z" + data_hint,
              "frames|debug-info|.debug_str|@7|/b/w|*",
              "frames|data||@*|/b/z" + data_hint,
              "zdebug|debug-info|.zdebug_str|@1|/b/y|*",
              "zdebug|data||@*|/b/z" + data_hint,
              "lto|lto|.gnu.lto_.decls.1|@1|/b/y|*",
              "lto|data||@*|/b/z" + data_hint, "summary|5|0|11|0"}},
        // "x^" is a zlib header; the byte after it no block's start.
        Case{"a section named like an LTO one, beginning like zlib",
             py("write(\"t\", elf([section(\".gnu.lto_.x\", "
                "b\"x^\\xff /b/y\\n\")]))"),
             {"t"},
             1,
             {"t|data|.gnu.lto_.x|@4|/b/y" + data_hint, "summary|1|0|1|0"},
             "/x=/b",
             {},
             std::nullopt,
             nullptr,
             "t: .gnu.lto_.x: not read as GCC's LTO data (bad zlib data: *), "
             "searched as data"},
        Case{"a zstd LTO section that is corrupt",
             py("z = zstd(bytes(range(256)) * 64)\n"
                "write(\"t\", elf([section(\".gnu.lto_.decls.1\", "
                "z[:8] + bytes(len(z) - 8))]))"),
             {"t"},
             2,
             {"error|t|.gnu.lto_.decls.1: bad zstd data: *"}},
        // The cap on what attribution reads: the findings are shown all
        // the same, without their unit, after a note.
        Case{"debug sections past what attribution reads",
             py("c = zlib.compressobj(9)\n"
                "z = c.compress(b\"\\0/b/y\\0\" + bytes(33 << 20)) + "
                "c.flush()\n"
                "write(\"t\", elf([section(\".debug_str\", "
                "chdr(1, (33 << 20) + 6) + z, flags=" +
                shf_compressed + ")]))"),
             {"t"},
             1,
             {"t|debug-info|.debug_str|@1|/b/y|||" + debug_hint,
              "summary|1|0|1|0"},
             "/x=/b",
             {},
             std::nullopt,
             nullptr,
             "t: debug sections not read for their units (they hold 34603014 "
             "bytes, past the 33554432 read to attribute a finding): their "
             "findings are shown without one"}),
    letters_name<testing::TestParamInfo<Case>>);

// A C file that puts its path in .rodata; $1 the output, the rest gcc's
// options.
const std::string c_file =
    "printf '#include <stdio.h>\\nint main(void) { puts(__FILE__); return 0; "
    "}\\n' > b/p/a.c && cc() { o=$1; shift; gcc -O0 \"$@\" \"$PWD/b/p/a.c\" "
    "-o \"$o\"; } && ";
// Grows the first compressed section of the object named by argv[1] by
// bytes holding /b/grown: its bytes copied to the end, its header
// pointing there.
const std::string grow_py =
    "import struct, sys\n"
    "b = bytearray(open(sys.argv[1], \"rb\").read())\n"
    "shoff, = struct.unpack_from(\"<Q\", b, 40)\n"
    "size, count = struct.unpack_from(\"<HH\", b, 58)\n"
    "for h in range(shoff, shoff + size * count, size):\n"
    "    flags, at, n = struct.unpack_from(\"<QQQ\", b, h + 8)[0], "
    "*struct.unpack_from(\"<QQ\", b, h + 24)\n"
    "    if flags & 0x800:\n"
    "        extra = b\"\\0/b/grown\\0\"\n"
    "        struct.pack_into(\"<QQ\", b, h + 24, len(b), n + len(extra))\n"
    "        b += b[at:at + n] + extra\n"
    "        break\n"
    "open(sys.argv[1], \"wb\").write(b)";
const std::string gcc_debug =
    "the compiler recorded the build directory or source names: build with "
    "-ffile-prefix-map=T/b/p=/src (or -fdebug-prefix-map=T/b/p=/src)";

INSTANTIATE_TEST_SUITE_P(
    Compiled, ElfCases,
    testing::Values(
        Case{"GCC's slim LTO object in a static archive, prefix mapped",
             c_file + "cc a.o -c -flto -ffile-prefix-map=$PWD/b/p=/src && "
                      "ar rcs leak.a a.o",
             {"leak.a"},
             1,
             {"leak.a!a.o|lto|.gnu.lto_.decls.*|@*|T/b/p/a.c||||GCC's LTO "
              "sections (.gnu.lto_*) keep the absolute source names*"},
             "/src=T/b/p"},
        Case{"GCC's fat LTO object",
             c_file + "cc a.o -c -g -flto -ffat-lto-objects",
             {"a.o"},
             1,
             {"a.o|lto|.gnu.lto_.decls.*|@*|T/b/p/a.c|*",
              "a.o|debug-info|.gnu.debuglto_.debug_line_str|@*|T/b/p/a.c|*",
              "a.o|program-data|.rodata|@0|T/b/p/a.c||||__FILE__ or assert() "
              "text compiled in: build with -fmacro-prefix-map=T/b/p=/src or "
              "-ffile-prefix-map=T/b/p=/src"},
             "/src=T/b/p"},
        // The unit is its DW_AT_name, its directory beside it, and each
        // string is named by what refers to it: in an object, relocated
        // first.
        Case{"a relocatable object's units",
             c_file + "cc a.o -c -g",
             {"a.o"},
             1,
             {"a.o|debug-info|.debug_line_str|@*|T/b/p/a.c|T/b/p/a.c|T|DW_AT_"
              "name|" +
                  gcc_debug,
              "a.o|debug-info|.debug_line_str|@*|T/b/p|T/b/p/a.c|T|line-table "
              "directory|" +
                  gcc_debug},
             "/src=T/b/p"},
        Case{"a relocatable object's units, zlib-compressed",
             c_file + "cc a.o -c -g -gz=zlib",
             {"a.o"},
             1,
             {"a.o|debug-info|.debug_line_str|@*|T/b/p/a.c|T/b/p/a.c|T|DW_AT_"
              "name|" +
              gcc_debug},
             "/src=T/b/p"},
        // libdw does not read zstd: the sections are expanded for it.
        Case{"a relocatable object's units, zstd-compressed",
             c_file + "cc o -c -g && objcopy --compress-debug-sections=zstd o "
                      "a.o",
             {"a.o"},
             1,
             {"a.o|debug-info|.debug_line_str|@*|T/b/p/a.c|T/b/p/a.c|T|DW_AT_"
              "name|" +
                  gcc_debug,
              "a.o|debug-info|.debug_line_str|@*|T/b/p|T/b/p/a.c|T|line-table "
              "directory|" +
                  gcc_debug},
             "/src=T/b/p"},
        Case{"a program's units, zstd-compressed",
             c_file +
                 "cc p -g && objcopy --compress-debug-sections=zstd p prog",
             {"prog"},
             1,
             {"prog|debug-info|.debug_line_str|@*|T/b/p/a.c|T/b/p/a.c|T|DW_AT_"
              "name|" +
              gcc_debug},
             "/src=T/b/p"},
        // objcopy's compressed sections, the first of them grown by bytes
        // after its stream, its header pointing at a copy at the end.
        Case{
            "objcopy's zlib and zstd sections, bytes after the stream",
            c_file +
                "cc o -c -g && for k in zlib zstd; do objcopy "
                "--compress-debug-sections=$k o $k.o && python3 -c '" +
                grow_py + "' $k.o; done",
            {"zlib.o", "zstd.o"},
            1,
            {"zlib.o|data||@*|/b/grown|||*", "zstd.o|data||@*|/b/grown|||*",
             "zlib.o|debug-info|.debug_*|@*|T/b/p/a.c|T/b/p/a.c|T|DW_AT_name|*",
             "zstd.o|debug-info|.debug_*|@*|T/b/p/a.c|T/b/p/"
             "a.c|T|DW_AT_name|*"},
            "/src=T/b/p:/x=/b"},
        // A member past what is held in memory is spooled to a file, which
        // libdwfl reads where it lies.
        Case{"an object of 8 MiB in a tar",
             c_file + "cc o -c -g && head -c 8388608 /dev/zero > z && "
                      "objcopy --add-section .z=z o a.o && tar cf t.tar a.o",
             {"t.tar"},
             1,
             {"t.tar!a.o|debug-info|.debug_line_str|@*|T/b/p/a.c|T/b/p/a.c|T|"
              "DW_AT_name|" +
              gcc_debug},
             "/src=T/b/p",
             {},
             256 * mib},
        Case{"a program's units, the directory shared by the line table",
             c_file + "cd b/p && gcc -g a.c -o ../../prog -Wl,-rpath,$PWD/lib",
             {"prog"},
             1,
             {"prog|debug-info|.debug_line_str|@*|T/b/p|a.c|T/b/p|DW_AT_comp_"
              "dir, line-table directory|" +
                  gcc_debug,
              "prog|runpath|.dynstr|@*|T/b/p/lib||||a build RPATH left in: "
              "link with the installed -Wl,-rpath, or have the build system "
              "drop its build RPATH on install"},
             "/src=T/b/p"},
        Case{"a program's macro definition, -g3",
             c_file + "cc prog -g3 -DWHERE=\\\"$PWD/b/p/x\\\"",
             {"prog"},
             1,
             {"prog|debug-info|.debug_str|@*|T/b/p/x|T/b/p/a.c|T|macro|a "
              "macro's definition recorded (-g3): build with "
              "-fmacro-prefix-map=T/b/p=/src or -ffile-prefix-map=T/b/p=/src"},
             "/src=T/b/p"},
        Case{"a Go program",
             "cd b/p && printf 'module p\\ngo 1.19\\n' > go.mod && printf "
             "'package main\\nfunc main() { panic(1) }\\n' > m.go && go build "
             "-o ../../prog . && cd ../..",
             {"prog"},
             1,
             {"prog|*|T/b/p*|the Go toolchain recorded the build path: build "
              "with -trimpath"},
             "/src=T/b/p",
             {},
             std::nullopt,
             "go version"},
        Case{"a Rust program",
             "printf 'fn main() { let v: Vec<u8> = Vec::new(); "
             "println!(\"{}\", v[std::env::args().count()]); }\\n' > b/p/m.rs "
             "&& rustc -o prog \"$PWD/b/p/m.rs\"",
             {"prog"},
             1,
             {"prog|program-data|.rodata|@*|T/b/p/m.rs||||rustc recorded the "
              "source path (debug information, panic locations, file!()): "
              "build with --remap-path-prefix=T/b/p=/src"},
             "/src=T/b/p",
             {},
             std::nullopt,
             "rustc --version"}),
    letters_name<testing::TestParamInfo<Case>>);

// Windows paths: a PE file's CodeView record holds the PDB's path in
// UTF-8, its resources hold strings in UTF-16LE; both found, each running
// through its backslashes.  A Unix path stops at a backslash after it.
const std::string pe_file =
    "python3 -c 'import struct\n"
    "pdb = b\"D:\\\\a\\\\bufferutil\\\\build\\\\Release\\\\b.pdb\\0\"\n"
    "res = \"D:\\\\a\\\\bufferutil\\\\src\\\\b.rc\".encode(\"utf-16le\")\n"
    "d = b\"MZ\" + bytes(58) + struct.pack(\"<I\", 64) + b\"PE\\0\\0\" + "
    "bytes(20) + b\"RSDS\" + bytes(20) + pdb + bytes(8 - len(pdb) % 8) + "
    "struct.pack(\"<HH\", len(res), 0) + res + bytes(4)\n"
    "open(\"b.dll\", \"wb\").write(d)'";

INSTANTIATE_TEST_SUITE_P(
    Windows, ElfCases,
    testing::Values(
        Case{"a PE file, UTF-8 and UTF-16LE",
             pe_file,
             {"b.dll"},
             1,
             {"b.dll|data||@112|D:\\a\\bufferutil\\build\\Release\\b."
              "pdb|||*",
              "b.dll|data||@156|D:\\a\\bufferutil\\src\\b.rc|||*",
              "summary|1|0|2|0"},
             "/n=D%.\\a"},
        // A wide string literal of MinGW's: the path in UTF-16LE alone,
        // the program stripped.
        Case{"a program of MinGW's, a wide __FILE__",
             "printf '#include <wchar.h>\\nconst wchar_t *w = L\"\" "
             "__FILE__;\\nint main(void) { return w[0]; }\\n' > b/p/a.c && "
             "x86_64-w64-mingw32-gcc -O0 -s \"$PWD/b/p/a.c\" -o a.exe",
             {"a.exe"},
             1,
             {"a.exe|data||@*|T/b/p/a.c|||*", "summary|1|0|1|0"},
             "/src=T/b/p",
             {},
             std::nullopt,
             "x86_64-w64-mingw32-gcc --version"},
        Case{"a Windows path in text",
             "printf 'see D:\\\\a\\\\bufferutil\\\\x.c\\n' > w.txt",
             {"w.txt"},
             1,
             {"w.txt|text||@4|D:\\a\\bufferutil\\x.c|||*"},
             "/n=D%.\\a"},
        Case{"a Unix path before a backslash",
             "printf 'puts(\"/b/y\\\\n\");\\n' > u.c",
             {"u.c"},
             1,
             {"u.c|text||@6|/b/y|||*"}}),
    letters_name<testing::TestParamInfo<Case>>);

// A section of a million hits is not held to be reported, with -c and
// -q as without: within 256 MiB of address space, where holding them
// took some 400 MB.
TEST(ScanElfFindings, MillionsInASectionNotHeld)
{
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's run-time needs more address space";
    const Tree tree({});
    const Outcome made = sh(
        tree.dir(), "cat > elf.py <<'EOF'\n" + std::string(elf_py) + "EOF\n" +
                        py("write(\"t\", elf([section(\".rodata\", b\"/b\\0\" "
                           "* 1000000, flags=2)]))"));
    ASSERT_EQ(made.status, 0) << made.err;
    for (const auto &[option, out] :
         {std::pair{"-c", "t:1000000\n"}, std::pair{"-q", ""}}) {
        const Outcome got = run(tool, {.args = {"scan", option, "t"},
                                       .map = "/x=/b",
                                       .memory_limit = 256 * mib,
                                       .cwd = tree.dir()});
        EXPECT_EQ(got.status, 1) << option << got.err;
        EXPECT_EQ(got.err, "") << option;
        EXPECT_EQ(got.out, out) << option;
    }
}

} // namespace
