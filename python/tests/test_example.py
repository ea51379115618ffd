# SPDX-License-Identifier: ISC
"""examples/rewrite.py is the README's example, and prints what the README
says it prints."""

import pathlib
import re
import subprocess
import sys

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def readme_blocks():
    """The README's Python example and the output block that follows it."""
    readme = (SOURCE / "README.md").read_text()
    section = readme[readme.index("\n## Python module\n") :]
    code = re.search(r"```python\n(.*?)```\n", section, re.DOTALL)
    output = re.search(r"```\n(.*?)```\n", section[code.end() :], re.DOTALL)
    return code.group(1), output.group(1)


def test_readme_shows_the_example_file():
    code, _ = readme_blocks()
    assert code == (SOURCE / "examples" / "rewrite.py").read_text()


def test_example_prints_what_the_readme_says():
    _, output = readme_blocks()
    done = subprocess.run(
        [sys.executable, str(SOURCE / "examples" / "rewrite.py")],
        stdout=subprocess.PIPE,
        check=True,
    )
    assert done.stdout.decode() == output
