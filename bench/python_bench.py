#!/usr/bin/python3
# SPDX-License-Identifier: ISC
"""ns per call of dirwarp.Map.strings and Map.paths on short names with a
3-element map, beside os.path.join on the same names and the strings rule
written in Python.

    PYTHONPATH=build/bench/python/module /usr/bin/python3 bench/python_bench.py [ROUNDS]

Each figure is the median over ROUNDS rounds (default 15) of one pass over
10,000 names, a round timing every candidate once after the other; the
cost of the loop and of a call itself (the "id" row) is in every row.
"""

import os
import random
import statistics
import sys
import time

import dirwarp

# The map of bench/workload: three real-looking elements, the last nested
# inside the first so that priority matters.
PAIRS = [
    ("/build/src", "/home/ci/work/src"),
    ("/build/deps", "/home/ci/.cache/deps"),
    ("/build/gen", "/home/ci/work/src/out/gen"),
]
VALUE = ":".join(dirwarp.encode_side(r) + "=" + dirwarp.encode_side(s) for r, s in PAIRS)


def names(count):
    """Names of 20 to 60 bytes, two thirds under a source prefix, the rest
    near misses and other paths."""
    rng = random.Random(1)
    heads = [s for _, s in PAIRS] + ["/home/ci/work/srcx", "/usr/include", "/home/ci/.cache"]
    out = []
    for _ in range(count):
        head = rng.choice(heads[:3]) if rng.random() < 2 / 3 else rng.choice(heads[3:])
        tail = ""
        while len(head) + len(tail) < rng.randrange(20, 61):
            tail += "/" + "".join(rng.choices("abcdefghij_", k=rng.randrange(2, 9)))
        out.append((head + tail)[:60])
    return out


def python_strings(pairs):
    """The strings rule in Python: the rightmost pair whose source prefix,
    without trailing slashes, the name begins with at a "/" boundary."""
    table = [(r, s.rstrip("/")) for r, s in reversed(pairs)]

    def rewrite(name):
        for replacement, source in table:
            if name.startswith(source) and (len(name) == len(source) or name[len(source)] == "/"):
                return replacement + name[len(source) :]
        return name

    return rewrite


def per_call(function, args):
    start = time.perf_counter_ns()
    for a in args:
        function(a)
    return (time.perf_counter_ns() - start) / len(args)


def empty(_):
    pass


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 15
    m = dirwarp.Map(VALUE)
    text = names(10_000)
    data = [os.fsencode(n) for n in text]
    rewrite = python_strings(PAIRS)
    # The pure-Python rule and the module must agree, or the race is unfair.
    assert all(rewrite(n) == m.strings(n) for n in text)
    candidates = [
        ("Map.strings(str)", m.strings, text),
        ("Map.strings(bytes)", m.strings, data),
        ("Map.paths(str)", m.paths, text),
        ("Map.paths(bytes)", m.paths, data),
        ("Map.explain(str)", m.explain, text),
        ("strings rule in Python (str)", rewrite, text),
        ("os.path.join(name, 'x.o')", lambda n: os.path.join(n, "x.o"), text),
        ("id(name), a built-in that does nothing", id, text),
        ("a Python function that does nothing", empty, text),
    ]
    results = {label: [] for label, _, _ in candidates}
    for _ in range(rounds):
        for label, function, args in candidates:
            results[label].append(per_call(function, args))
    print(f"Python {sys.version.split()[0]}, {len(text)} names, median of {rounds} rounds")
    print("| call | ns per call |")
    print("|---|---|")
    for label, figures in results.items():
        print(f"| {label} | {statistics.median(figures):.0f} |")


if __name__ == "__main__":
    main()
