"""Refused values raise ValueError with the command line's own message; wrong arrays TypeError;
a module that fails raises RuntimeError and the interpreter goes on."""

import subprocess
import sys

import numpy as np
import pytest

import zedova
from helpers import FAULTING_MODULE, RUN_TIMEOUT, pattern, run_program, write_tiff

IMAGE = pattern(40, 50, 3, np.uint8)

# (name, keyword arguments of ripple, the same values as `zedova apply` options).
REFUSED = [
    ("amount too high", {"amount": 200}, ["--amount", "200"]),
    ("amount not whole", {"amount": 2.5}, ["--amount", "2.5"]),
    ("ridges zero", {"ridges": 0}, ["--ridges", "0"]),
    ("unknown mode", {"mode": "swirl"}, ["--mode", "swirl"]),
    ("unknown interpolation", {"interpolation": "cubic"}, ["--interpolation", "cubic"]),
    ("rect of three", {"rect": (1, 2, 3)}, ["--rect", "1,2,3"]),
    ("rect empty", {"rect": (5, 5, 5, 10)}, ["--rect", "5,5,5,10"]),
    ("rect outside", {"rect": (0, 0, 41, 50)}, ["--rect", "0,0,41,50"]),
    ("rect negative", {"rect": (-1, 0, 4, 4)}, ["--rect", "-1,0,4,4"]),
    ("no threads", {"threads": 0}, ["--threads", "0"]),
]


@pytest.mark.parametrize("case", REFUSED, ids=[case[0] for case in REFUSED])
def test_refused_as_the_command_line(tmp_path, case):
    _, keywords, options = case
    write_tiff(tmp_path / "in.tif", IMAGE)
    done = run_program(["apply", tmp_path / "in.tif", tmp_path / "out.tif"] + options, tmp_path)
    assert done.returncode != 0
    with pytest.raises(ValueError) as raised:
        zedova.ripple(IMAGE, **keywords)
    assert done.stderr.startswith(f"zedova: {raised.value}"), done.stderr


@pytest.mark.parametrize("width,height", [(0, 5), (5, 40000), ("7x", 3)])
def test_map_size_refused_as_the_command_line(tmp_path, width, height):
    done = run_program(["map", "--width", width, "--height", height, "-o", tmp_path / "m"],
                       tmp_path)
    assert done.returncode != 0
    with pytest.raises(ValueError) as raised:
        zedova.coordinate_map(width, height)
    assert done.stderr.startswith(f"zedova: {raised.value}"), done.stderr


@pytest.mark.parametrize("call,message", [
    (lambda: zedova.ripple(IMAGE, mask=np.zeros((40, 49), np.uint8)),
     "mask: the mask is 49 x 40, the image 50 x 40"),
    (lambda: zedova.ripple(IMAGE, mask="alpha"), "--mask alpha: the image has no alpha plane"),
    (lambda: zedova.ripple(IMAGE, mask="beta"), "mask: 'beta' is neither"),
    (lambda: zedova.ripple(np.zeros((4, 4, 6), np.uint8)), "6 channels are not"),
    (lambda: zedova.ripple(np.zeros((4, 4, 3), np.uint8), cmyk=True), "3 channels are not CMYK"),
    (lambda: zedova.ripple(np.zeros((0, 4, 3), np.uint8)),
     "the image is 4 x 0: it has no pixels"),
    (lambda: zedova.ripple(np.zeros((3, 32768), np.uint8)),
     r"the image is too large \(at most 32767 pixels a side and 2 GB\)"),
    (lambda: zedova.coordinate_map(5, 4, mask=np.zeros((5, 4), np.uint8)),
     "mask: the mask is 4 x 5, the map 5 x 4"),
], ids=["mask size", "no alpha", "mask word", "six channels", "cmyk of three", "no pixels",
        "too wide", "map mask size"])
def test_value_errors(call, message):
    with pytest.raises(ValueError, match="^" + message):
        call()


# Without threads=, $ZEDOVA_THREADS decides: a value the command line refuses is refused here.
@pytest.mark.parametrize("value", ["abc", "0", "-3", "1025"])
def test_threads_from_the_environment_refused_as_the_command_line(tmp_path, monkeypatch, value):
    write_tiff(tmp_path / "in.tif", IMAGE)
    monkeypatch.setenv("ZEDOVA_THREADS", value)
    done = run_program(["apply", tmp_path / "in.tif", tmp_path / "out.tif"], tmp_path)
    assert done.returncode == 2
    with pytest.raises(ValueError) as raised:
        zedova.ripple(IMAGE)
    assert done.stderr == f"zedova: {raised.value}\n"
    assert str(raised.value) == f"ZEDOVA_THREADS: '{value}' is not a whole number from 1 to 1024"
    np.testing.assert_array_equal(zedova.ripple(IMAGE, threads=2), zedova.ripple(IMAGE, threads=1))


@pytest.mark.parametrize("call", [
    lambda: zedova.ripple(IMAGE.astype(np.float32)),
    lambda: zedova.ripple(IMAGE.astype(np.int16)),
    lambda: zedova.ripple(IMAGE[np.newaxis]),
    lambda: zedova.ripple(IMAGE, mask=np.zeros((40, 50), np.uint16)),
    lambda: zedova.coordinate_map(5, 4, mask=np.zeros((4, 5, 1), np.uint8)),
], ids=["float", "signed", "four dimensions", "wide mask", "mask of three dimensions"])
def test_type_errors(call):
    with pytest.raises(TypeError):
        call()


def test_protection_fault_is_a_runtime_error_and_the_next_run_works():
    expected = zedova.ripple(IMAGE)
    for call in (lambda: zedova.ripple(IMAGE, module=FAULTING_MODULE),
                 lambda: zedova.coordinate_map(8, 8, module=FAULTING_MODULE)):
        with pytest.raises(RuntimeError,
                           match=r"^FAULTY made a protection fault \(far pointer 7FF0:0010"):
            call()
    np.testing.assert_array_equal(zedova.ripple(IMAGE), expected)


def test_missing_module(tmp_path):
    missing = str(tmp_path / "nowhere.so")
    for call in (lambda: zedova.ripple(IMAGE, module=missing), lambda: zedova.info(missing)):
        with pytest.raises(RuntimeError, match="nowhere.so: file not found"):
            call()


def test_info_is_the_listing(tmp_path):
    done = run_program(["info"], tmp_path)
    assert done.returncode == 0, done.stderr
    listing = zedova.info()
    lines = [f"Module:      {listing.module}", f"Description: {listing.description}",
             f"Category:    {listing.category}", f"Name:        {listing.name}", "Exports:"]
    lines += [f"  {ordinal:3d}  {name}" for ordinal, name in listing.exports]
    assert done.stdout.splitlines() == lines
    assert (listing.module, listing.category, listing.name) == ("ZIZODAD7", "Distort", "Zedova...")



# Views whose shapes claim 1.6 to 4.3 GB of one shared sample: each is refused by its size
# before anything copies it (a copy made first once cost the whole claim). Each runs in a
# process of its own under a 1 GB address-space limit, where such a copy fails as MemoryError.
FAKE_VIEWS = [
    ("rgba 4.3 GB", "zedova.ripple(fake((32767, 32767, 4)))",
     "the image is too large (at most 32767 pixels a side and 2 GB)"),
    ("rgb past the side", "zedova.ripple(fake((40000, 40000, 3)))",
     "the image is too large (at most 32767 pixels a side and 2 GB)"),
    ("big-endian 4.3 GB", "zedova.ripple(fake((32767, 32767, 2), '>u2'))",
     "the image is too large (at most 32767 pixels a side and 2 GB)"),
    ("mask 1.6 GB", "zedova.ripple(np.zeros((40, 50, 3), np.uint8), mask=fake((40000, 40000)))",
     "mask: the mask is 40000 x 40000, the image 50 x 40"),
    ("map mask", "zedova.coordinate_map(5, 4, mask=fake((40000, 40000)))",
     "mask: the mask is 40000 x 40000, the map 5 x 4"),
]

FAKE_VIEW_RUN = """
import resource, sys
import numpy as np
import zedova
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
def fake(shape, dtype=np.uint8):
    return np.lib.stride_tricks.as_strided(np.zeros(1, dtype), shape=shape,
                                           strides=(0,) * len(shape))
try:
    CALL
except Exception as error:
    print(type(error).__name__, error)
"""


@pytest.mark.parametrize("case", FAKE_VIEWS, ids=[case[0] for case in FAKE_VIEWS])
def test_fake_shaped_views_are_refused_before_any_copy(case):
    _, call, message = case
    done = subprocess.run([sys.executable, "-c", FAKE_VIEW_RUN.replace("CALL", call)],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == f"ValueError {message}"
