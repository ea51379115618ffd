# SPDX-License-Identifier: ISC
"""The stubs are what mypy --strict accepts: the module's own uses in
typed_use.py pass, and a wrong type is caught."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import dirwarp

HERE = pathlib.Path(__file__).parent


def mypy(tmp_path, source):
    program = tmp_path / "use.py"
    program.write_text(source)
    stubs = pathlib.Path(dirwarp.__file__).parent
    env = dict(os.environ, MYPYPATH=str(stubs))
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull, str(program)],
        cwd=tmp_path,
        env=env,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        text=True,
    )


@pytest.fixture(autouse=True)
def needs_mypy():
    if shutil.which("mypy") is None:
        pytest.fail("mypy is not installed (apt-get install mypy)")


def test_stubs_pass_mypy_strict(tmp_path):
    done = mypy(tmp_path, (HERE / "typed_use.py").read_text())
    assert done.returncode == 0, done.stdout


def test_a_wrong_type_is_caught(tmp_path):
    done = mypy(tmp_path, 'import dirwarp\nname: bytes = dirwarp.Map("/x=/a").strings("/a")\n')
    assert done.returncode == 1
    assert "Incompatible types in assignment" in done.stdout
