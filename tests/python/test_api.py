"""`import zedova` shows its API and nothing it merely uses (numpy, os, typing's names)."""

import subprocess
import sys

from helpers import RUN_TIMEOUT


def test_the_package_namespace_is_its_api():
    # A fresh interpreter: another test may have imported zedova.batch, a public submodule.
    done = subprocess.run(
        [sys.executable, "-c",
         "import zedova; print(sorted(n for n in dir(zedova) if not n.startswith('_')));"
         "print(sorted(zedova.__all__))"],
        capture_output=True, text=True, timeout=RUN_TIMEOUT)
    assert done.returncode == 0, done.stderr
    public, declared = done.stdout.splitlines()
    assert public == declared
    for name in ("np", "os", "Optional", "Tuple", "Union", "NamedTuple"):
        assert f"'{name}'" not in public


def test_help_shows_the_real_types():
    import inspect
    import zedova
    signature = str(inspect.signature(zedova.ripple))
    assert "numpy.ndarray" in signature and "Optional[" in signature, signature
    assert "_np" not in signature and "_Optional" not in signature, signature
