# SPDX-License-Identifier: ISC
"""What the Python module adds to the rules: types in and out, the
file-system encoding, errors as exceptions, the environment, and its
documentation."""

import ast
import doctest
import os
import pathlib
import random
import subprocess
import sys
import threading

import pytest

import dirwarp

MAP = dirwarp.Map("/x=/a:/y=/a/b")


class TestTypes:
    @pytest.mark.parametrize("rule", ["strings", "paths"])
    def test_result_has_the_type_given(self, rule):
        method = getattr(MAP, rule)
        for name in ("/a/b/c", "/q", b"/a/b/c", b"/q"):
            assert type(method(name)) is type(name)
        assert method(b"/a/b/c") == b"/y/c"
        assert method("/a/b/c") == "/y/c"

    def test_unchanged_name_is_the_object_given(self):
        name = "/not/mapped/" + "x" * 3
        assert MAP.strings(name) is name
        assert MAP.paths(name) is name
        data = b"/not/mapped"
        assert MAP.explain(data).strings is data

    def test_path_like_gives_what_fspath_gives(self):
        assert MAP.paths(pathlib.PurePosixPath("/a/b/c")) == "/y/c"
        assert MAP.strings(pathlib.PurePosixPath("/q")) == "/q"

        class BytesPath:
            def __fspath__(self):
                return b"/a/c"

        assert MAP.strings(BytesPath()) == b"/x/c"

    def test_nul_in_a_name_is_a_byte_like_any_other(self):
        assert MAP.strings(b"/a/b\0/c") == b"/x/b\0/c"
        assert MAP.strings(b"/a\0/c") == b"/a\0/c"
        assert MAP.paths(b"/a/\0") == b"/x/\0"
        assert MAP.strings("/a/\0") == "/x/\0"
        assert dirwarp.Map("/n=/a\0b".replace("\0", "%.")).strings("/a:b/c") == "/n/c"

    @pytest.mark.parametrize(
        "call",
        [
            lambda: MAP.strings(1),
            lambda: MAP.paths(None),
            lambda: MAP.explain(bytearray(b"/a")),
            lambda: MAP.strings(memoryview(b"/a")),
            lambda: MAP.strings(),
            lambda: MAP.strings("/a", "/b"),
            lambda: dirwarp.Map(3),
            lambda: dirwarp.Map(pathlib.PurePosixPath("/x=/a")),
            lambda: dirwarp.Map(),
            lambda: dirwarp.encode_side(None),
            lambda: dirwarp.encode_side(pathlib.PurePosixPath("/a")),
        ],
    )
    def test_wrong_argument_types_raise_type_error(self, call):
        with pytest.raises(TypeError):
            call()

    def test_a_str_that_cannot_be_encoded_raises(self):
        # A lone surrogate outside the range surrogateescape gives bytes.
        with pytest.raises(UnicodeEncodeError):
            MAP.strings("/a/\ud800")

    def test_pairs_have_the_type_of_the_value(self, monkeypatch):
        value = "/x=/a:%#%.=%+b::=\udcff"
        assert dirwarp.Map(value).pairs == [("/x", "/a"), ("%:", "=b"), ("", "\udcff")]
        assert dirwarp.Map(os.fsencode(value)).pairs == [
            (b"/x", b"/a"),
            (b"%:", b"=b"),
            (b"", b"\xff"),
        ]
        monkeypatch.setenv("BUILD_PATH_PREFIX_MAP", value)
        assert dirwarp.Map.from_environ().pairs == dirwarp.Map(value).pairs
        assert dirwarp.Map("").pairs == []
        pairs = MAP.pairs
        pairs.clear()
        assert len(MAP.pairs) == 2

    def test_len_counts_the_pairs(self):
        assert len(MAP) == 2
        assert len(dirwarp.Map(":::")) == 0
        assert len(dirwarp.Map("=")) == 1

    def test_explanation_is_a_named_tuple(self):
        e = MAP.explain("/a/b/c")
        assert e == ("/y/c", 2, "/y/c", 2)
        assert (e.strings, e.strings_element, e.paths, e.paths_element) == tuple(e)
        assert isinstance(e, dirwarp.Explanation)
        assert MAP.explain("/a").paths == "/x/"
        assert MAP.explain(b"/b") == (b"/b", None, b"/b", None)

    def test_repr_shows_the_value(self):
        assert repr(MAP) == "dirwarp.Map('/x=/a:/y=/a/b')"
        assert repr(dirwarp.Map(b"=")) == "dirwarp.Map(b'=')"

    def test_equal_maps_hold_the_same_pairs(self):
        same = [dirwarp.Map("/x=/a:/y=/a/b"), dirwarp.Map("::/x=/a::/y=/a/b:")]
        assert all(m == MAP and hash(m) == hash(MAP) for m in same)
        others = [
            dirwarp.Map("/y=/a/b:/x=/a"),  # the order decides
            dirwarp.Map(b"/x=/a:/y=/a/b"),  # bytes give bytes
            dirwarp.Map("/x=/a"),
        ]
        assert all(m != MAP for m in others)
        assert len({MAP, *same, *others}) == 1 + len(others)
        assert MAP != "/x=/a:/y=/a/b" and MAP.__eq__(1) is NotImplemented

    def test_unset_is_not_empty(self, monkeypatch):
        monkeypatch.delenv("BUILD_PATH_PREFIX_MAP", raising=False)
        unset = dirwarp.Map.from_environ()
        assert unset == dirwarp.Map.from_environ()
        assert unset != dirwarp.Map("")

    def test_repr_gives_an_equal_map(self):
        for m in (MAP, dirwarp.Map(b"\xff=%#"), dirwarp.Map("")):
            assert eval(repr(m), {"dirwarp": dirwarp}) == m

    def test_map_is_immutable(self):
        with pytest.raises(AttributeError):
            MAP.pairs = []
        with pytest.raises(AttributeError):
            MAP.is_set = False
        with pytest.raises(TypeError):

            class Sub(dirwarp.Map):
                pass


class TestFileSystemEncoding:
    def test_undecodable_bytes_round_trip_through_str(self):
        m = dirwarp.Map(b"/\xfe=/a\xff")
        name = os.fsdecode(b"/a\xff/\x80\xc3(")
        assert "\udcff" in name
        result = m.strings(name)
        assert type(result) is str
        assert os.fsencode(result) == b"/\xfe/\x80\xc3("
        assert os.fsencode(m.paths(name)) == b"/\xfe/\x80\xc3("
        assert m.explain(name).strings_element == 1

    def test_text_beyond_ascii(self):
        m = dirwarp.Map("/ç=/ü")
        assert m.strings("/ü/é") == "/ç/é"
        assert m.strings("/ü".encode() + b"/x") == "/ç/x".encode()

    def test_str_and_bytes_agree_over_random_names(self):
        rng = random.Random(15)
        m = dirwarp.Map(b"/\xc3\xa9=/a:=/a/\xff:\xce=\xc3")
        alphabet = [b"/", b"a", b"\xff", b"\xc3", b"\xa9", b"\x80", b"\xce", b"\0"]
        for _ in range(2000):
            name = b"".join(rng.choices(alphabet, k=rng.randrange(8)))
            for rule in (m.strings, m.paths):
                assert os.fsencode(rule(os.fsdecode(name))) == rule(name)


class TestMapError:
    def test_attributes(self):
        with pytest.raises(dirwarp.MapError) as refused:
            dirwarp.Map(b"/x=/a:b%z=c")
        e = refused.value
        assert isinstance(e, ValueError)
        assert str(e) == 'element 2 "b%z=c": "%z" at byte 2 is no escape (%. is ":", %+ is "=", %# is "%")'
        assert e.element == 2
        assert e.byte == 2
        assert e.code is dirwarp.ErrorCode.EESCAPE
        assert e.code == 3
        assert e.reason == '"%" not followed by ".", "+" or "#"'
        assert e.value == b"/x=/a:b%z=c"

    def test_no_byte_for_an_element_without_equals(self):
        with pytest.raises(dirwarp.MapError) as refused:
            dirwarp.Map("/x=/a:bad")
        e = refused.value
        assert (str(e), e.element, e.byte, e.reason) == ('element 2 "bad": no "="', 2, None, 'no "="')

    def test_undecodable_value_round_trips_through_the_message(self):
        with pytest.raises(dirwarp.MapError) as refused:
            dirwarp.Map(b"\xff")
        assert os.fsencode(str(refused.value)) == b'element 1 "\xff": no "="'

    def test_raised_by_user_code_has_the_attributes(self):
        e = dirwarp.MapError("mine")
        assert str(e) == "mine"
        assert (e.element, e.byte, e.reason, e.code, e.value) == (None,) * 5

    def test_classes_are_python_classes_of_the_module(self):
        import enum
        import pickle

        assert type(dirwarp.ErrorCode) is type(enum.IntEnum)
        assert issubclass(dirwarp.ErrorCode, enum.IntEnum)
        assert issubclass(dirwarp.MapError, ValueError)
        for cls in (dirwarp.ErrorCode, dirwarp.MapError, dirwarp.Map):
            assert cls.__module__ == "dirwarp"
        assert pickle.loads(pickle.dumps(dirwarp.ErrorCode.EESCAPE)) is dirwarp.ErrorCode.EESCAPE

    def test_error_codes_are_those_of_the_c_interface(self):
        assert {c.name: c.value for c in dirwarp.ErrorCode} == {
            "ENOEQ": 1,
            "EMANYEQ": 2,
            "EESCAPE": 3,
            "EENDESCAPE": 4,
            "ENUL": 5,
        }


class TestEnviron:
    def test_unset_empty_and_set_are_told_apart(self, monkeypatch):
        monkeypatch.delenv("BUILD_PATH_PREFIX_MAP", raising=False)
        unset = dirwarp.Map.from_environ()
        assert (unset.is_set, len(unset), unset.strings("/a")) == (False, 0, "/a")
        assert repr(unset) == "<dirwarp.Map of an unset BUILD_PATH_PREFIX_MAP>"
        monkeypatch.setenv("BUILD_PATH_PREFIX_MAP", "")
        empty = dirwarp.Map.from_environ()
        assert (empty.is_set, len(empty)) == (True, 0)
        monkeypatch.setenv("BUILD_PATH_PREFIX_MAP", "/x=/a")
        m = dirwarp.Map.from_environ()
        assert (m.is_set, m.strings("/a/b")) == (True, "/x/b")
        assert dirwarp.Map("/x=/a").is_set

    def test_refused_value_in_the_environment(self, monkeypatch):
        monkeypatch.setitem(os.environb, b"BUILD_PATH_PREFIX_MAP", b"\xff=a=b")
        with pytest.raises(dirwarp.MapError) as refused:
            dirwarp.Map.from_environ()
        e = refused.value
        assert (e.code, e.element, e.byte) == (dirwarp.ErrorCode.EMANYEQ, 1, 4)
        assert e.value == "\udcff=a=b"


def test_storage_running_out_raises_memory_error():
    # In a process of its own whose address space leaves the library too
    # little for a map of 200,000 elements: MemoryError, not a crash or
    # a MapError, and the same value decodes once the limit is lifted.
    program = """
import resource, dirwarp
value = b"/x=/a:" * 200_000
size = next(int(l.split()[1]) for l in open("/proc/self/status") if l.startswith("VmSize:"))
hard = resource.getrlimit(resource.RLIMIT_AS)[1]
resource.setrlimit(resource.RLIMIT_AS, (size * 1024 + 8 * 2**20, hard))
try:
    dirwarp.Map(value)
except MemoryError:
    print("MemoryError")
resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
print(len(dirwarp.Map(value)))
"""
    if "asan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("AddressSanitizer needs more address space than the limit leaves")
    done = subprocess.run([sys.executable, "-c", program], stdout=subprocess.PIPE, check=True, text=True)
    assert done.stdout == "MemoryError\n200000\n"


class TestEncodeSide:
    def test_round_trip_through_a_map(self):
        rng = random.Random(16)
        alphabet = b"%:=/a\xff\0"
        for _ in range(500):
            pair = [bytes(rng.choices(alphabet, k=rng.randrange(6))) for _ in range(2)]
            element = dirwarp.encode_side(pair[0]) + b"=" + dirwarp.encode_side(pair[1])
            value = element.replace(b"\0", b"")
            sides = tuple(side.replace(b"\0", b"") for side in pair)
            assert dirwarp.Map(value).pairs == [sides]
            text = tuple(os.fsdecode(side) for side in sides)
            encoded = dirwarp.encode_side(text[0]) + "=" + dirwarp.encode_side(text[1])
            assert dirwarp.Map(encoded).pairs == [text]

    def test_type_and_escapes(self):
        assert dirwarp.encode_side("a%b:c=d") == "a%#b%.c%+d"
        assert dirwarp.encode_side(b"") == b""
        assert dirwarp.encode_side(b"\0") == b"\0"


class TestCheck:
    def test_warnings_as_dirwarp_map_check_says_them(self, tmp_path):
        m = dirwarp.Map(f"/x=/a:{tmp_path}=/nowhere/here: /y=rel")
        assert m.check() == [
            f'element 2 "{tmp_path}=/nowhere/here": the source prefix does not exist here but the '
            "replacement does: sides swapped? (an element is NEW=OLD)",
            'element 3 " /y=rel": the replacement prefix begins with a blank',
            'element 3 " /y=rel": the source prefix is not absolute',
        ]

    def test_nothing_to_say(self, monkeypatch):
        assert dirwarp.Map("/x=/a:/y=/a/b").check() == []
        monkeypatch.delenv("BUILD_PATH_PREFIX_MAP", raising=False)
        assert dirwarp.Map.from_environ().check() == []

    def test_bytes_that_are_no_text(self):
        assert dirwarp.Map(b"/x\xff=\t/a").check() == [
            os.fsdecode(b'element 1 "/x\xff=\\t/a": the source prefix begins with a blank'),
            os.fsdecode(b'element 1 "/x\xff=\\t/a": the source prefix is not absolute'),
        ]


def test_each_module_object_has_its_own_classes():
    # Initialised in phases with its state in the module: a second module
    # object made from the same file is whole and shares no class.
    import importlib.util

    found = importlib.util.find_spec("dirwarp")
    other = importlib.util.module_from_spec(found)
    found.loader.exec_module(other)
    for name in ("Map", "Explanation", "MapError", "ErrorCode"):
        assert getattr(other, name) is not getattr(dirwarp, name)
    assert other.Map("/x=/a").explain("/a/b") == ("/x/b", 1, "/x/b", 1)
    with pytest.raises(other.MapError) as refused:
        other.Map("/x")
    assert refused.value.code is other.ErrorCode.ENOEQ


def test_two_threads_share_one_map():
    # Every method of one map from two threads at once, started together.
    m = dirwarp.Map("/x=/a:/y=/a/b")
    start = threading.Barrier(2)
    failures = []

    def work(n):
        start.wait()
        for i in range(3000):
            name = f"/a/b/{n}/{i}"
            got = (m.strings(name), m.paths(name.encode()), m.explain(pathlib.PurePosixPath(name)).paths_element)
            if got != (f"/y/{n}/{i}", f"/y/{n}/{i}".encode(), 2) or m.pairs[1] != ("/y", "/a/b") or hash(m) != h:
                failures.append(name)

    h = hash(m)
    threads = [threading.Thread(target=work, args=(n,)) for n in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_one_map_serves_many_threads():
    m = dirwarp.Map("/x=/a:/y=/a/b")
    failures = []

    def work(n):
        for i in range(2000):
            name = f"/a/b/{n}/{i}"
            if m.strings(name) != f"/y/{n}/{i}" or m.paths(name.encode()) != f"/y/{n}/{i}".encode():
                failures.append(name)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


class TestDocumentation:
    def public(self):
        return {name for name in dir(dirwarp) if not name.startswith("_")}

    def members(self, cls):
        counts = {"n_fields", "n_sequence_fields", "n_unnamed_fields"}
        return {a for a in vars(cls) if not a.startswith("_") and a not in counts}

    def test_everything_has_a_docstring(self):
        objects = [dirwarp]
        for name in self.public():
            obj = getattr(dirwarp, name)
            objects.append(obj)
            if obj in (dirwarp.Map, dirwarp.Explanation):
                objects += [getattr(obj, a) for a in self.members(obj)]
        missing = [o for o in objects if not (getattr(o, "__doc__", None) or "").strip()]
        assert missing == []

    def test_examples_in_the_docstrings_hold(self):
        failed, tried = doctest.testmod(dirwarp)
        assert (failed, tried > 0) == (0, True)

    def test_stub_names_what_the_module_has(self):
        stub = pathlib.Path(dirwarp.__file__).with_name("dirwarp.pyi")
        tree = ast.parse(stub.read_text())
        names = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
        assert names == self.public()
        for node in tree.body:
            if isinstance(node, ast.ClassDef) and node.name in ("Map", "Explanation"):
                members = {
                    n.name for n in node.body if isinstance(n, ast.FunctionDef) and not n.name.startswith("_")
                }
                assert members == self.members(getattr(dirwarp, node.name))
