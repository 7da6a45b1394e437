"""`cmake --install` puts a working package (extension, and links to the module, the platform and
the program it installs under lib/zedova and bin/) into the folder this interpreter searches
under the prefix given at install time."""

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


def run_check(home, path=None):
    """The check in a fresh interpreter from /, with only the given PYTHONPATH (none: the
    interpreter's own search path, the user site of HOME included)."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("PYTHONPATH", "PYTHONUSERBASE", "ZEDOVA_MODULE")}
    environment["HOME"] = str(home)
    if path is not None:
        environment["PYTHONPATH"] = path
    done = subprocess.run([sys.executable, "-c", CHECK], capture_output=True, text=True,
                          timeout=RUN_TIMEOUT, env=environment, cwd="/")
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def install(prefix, home, destdir=None):
    environment = dict(os.environ, HOME=str(home))
    environment.pop("PYTHONUSERBASE", None)
    if destdir is not None:
        environment["DESTDIR"] = str(destdir)
    done = subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix)],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT, env=environment)
    assert done.returncode == 0, done.stderr
    return done


def user_site(home):
    """Where this interpreter looks for a user's packages when HOME is home."""
    done = subprocess.run([sys.executable, "-c", "import site; print(site.getusersitepackages())"],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT,
                          env=dict(os.environ, HOME=str(home)))
    return done.stdout.strip()


@pytest.mark.skipif(not shutil.which("cmake"), reason="cmake is not on PATH")
def test_user_prefix_goes_to_the_user_site_and_imports_without_pythonpath(tmp_path):
    home = tmp_path / "home"
    home.mkdir()
    install(home / ".local", home)
    site = user_site(home)
    assert site.startswith(str(home / ".local" / "lib")) and site.endswith("site-packages")
    for name in ("__init__.py", "__init__.pyi", "py.typed", "batch.py",
                 "ZIZODAD7.so", "libwin16.so", "libwin16live.so", "zedova"):
        assert os.path.exists(os.path.join(site, "zedova", name)), name
    # One copy of the module and the program, the program's own.
    assert os.path.realpath(os.path.join(site, "zedova", "ZIZODAD7.so")) == str(
        home / ".local" / "lib" / "zedova" / "ZIZODAD7.so")
    assert os.path.realpath(os.path.join(site, "zedova", "zedova")) == str(
        home / ".local" / "bin" / "zedova")
    module, program, result = run_check(home)
    assert (module, program) == (os.path.join(site, "zedova", "ZIZODAD7.so"),
                                 os.path.join(site, "zedova", "zedova"))
    assert result == run_check(home, os.path.join(BUILD, "python"))[2]


# The system prefixes, staged below DESTDIR: the folder is one this interpreter searches.
@pytest.mark.skipif(not shutil.which("cmake"), reason="cmake is not on PATH")
@pytest.mark.parametrize("prefix", ["/usr", "/usr/local"])
def test_system_prefix_goes_where_the_interpreter_looks(tmp_path, prefix):
    stage = tmp_path / "stage"
    install(prefix, tmp_path, destdir=stage)
    found = glob.glob(str(stage / prefix.lstrip("/") / "lib" / "**" / "zedova" / "__init__.py"),
                      recursive=True)
    assert len(found) == 1, found
    site = os.path.dirname(os.path.dirname(found[0]))
    assert "/" + os.path.relpath(site, stage) in sys.path
    module, _, result = run_check(tmp_path, site)
    # The links resolve within the staged tree, to the program's lib/zedova.
    assert os.path.realpath(module) == str(stage / prefix.lstrip("/") / "lib" / "zedova" /
                                           "ZIZODAD7.so")
    assert result == run_check(tmp_path, os.path.join(BUILD, "python"))[2]


@pytest.mark.skipif(not shutil.which("cmake"), reason="cmake is not on PATH")
def test_prefix_not_searched_is_said_and_works_with_pythonpath(tmp_path):
    prefix = tmp_path / "tree"
    done = install(prefix, tmp_path)
    assert "needs PYTHONPATH" in done.stderr + done.stdout
    found = glob.glob(str(prefix / "lib" / "**" / "zedova" / "__init__.py"), recursive=True)
    assert len(found) == 1, found
    site = os.path.dirname(os.path.dirname(found[0]))
    module, program, result = run_check(tmp_path, site)
    assert (module, program) == (os.path.join(site, "zedova", "ZIZODAD7.so"),
                                 os.path.join(site, "zedova", "zedova"))
    assert result == run_check(tmp_path, os.path.join(BUILD, "python"))[2]
