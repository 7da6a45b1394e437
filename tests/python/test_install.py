"""`cmake --install` puts a working package (extension, module, platform, program) into the
interpreter's package folder under the prefix."""

import glob
import os
import shutil
import subprocess
import sys

import pytest

from helpers import BUILD, RUN_TIMEOUT

CHECK = """
import numpy as np, zedova, zedova.batch
print(zedova.module_path())
print(zedova.batch.default_program())
pixels = np.arange(30 * 20 * 3, dtype=np.uint32).reshape(30, 20, 3).astype(np.uint8)
print(zedova.info().name, zedova.ripple(pixels, "out", 33).tobytes().hex())
"""


def configured_prefix():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_INSTALL_PREFIX:"):
                return line.split("=", 1)[1].strip()
    return ""


def run_check(path):
    environment = dict(os.environ, PYTHONPATH=path, ZEDOVA_MODULE="")
    done = subprocess.run([sys.executable, "-c", CHECK], capture_output=True, text=True,
                          timeout=RUN_TIMEOUT, env=environment, cwd="/")
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


@pytest.mark.skipif(not shutil.which("cmake"), reason="cmake is not on PATH")
def test_installed_package_runs_as_the_build_tree(tmp_path):
    done = subprocess.run(["cmake", "--install", BUILD, "--prefix", str(tmp_path)],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT)
    assert done.returncode == 0, done.stderr
    found = glob.glob(str(tmp_path / "lib" / "**" / "zedova" / "__init__.py"), recursive=True)
    assert len(found) == 1, found
    site = os.path.dirname(os.path.dirname(found[0]))
    # Installed under the configured prefix, the folder is one this interpreter searches.
    prefix = configured_prefix()
    if prefix in ("/usr", "/usr/local"):
        assert os.path.join(prefix, os.path.relpath(site, tmp_path)) in sys.path
    for name in ("ZIZODAD7.so", "libwin16.so", "libwin16live.so", "zedova", "__init__.pyi", "py.typed", "batch.py"):
        assert os.path.exists(os.path.join(site, "zedova", name)), name
    module, program, result = run_check(site)
    assert (module, program) == (os.path.join(site, "zedova", "ZIZODAD7.so"),
                                 os.path.join(site, "zedova", "zedova"))
    assert result == run_check(os.path.join(BUILD, "python"))[2]
