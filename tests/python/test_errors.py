"""Refused requests raise the exception of their kind with a message naming the Python
argument: the shared list of bad requests, then the array checks of the extension's own; a
module that fails raises RuntimeError and the interpreter goes on."""

import errno
import os
import subprocess
import sys

import numpy as np
import pytest

import zedova
from helpers import (FAULTING_MODULE, INTERRUPT_MODULE, RUN_TIMEOUT, pattern, run_program,
                     write_tiff)

IMAGE = pattern(40, 50, 3, np.uint8)
BAD_REQUESTS = os.path.join(os.path.dirname(__file__), "..", "support", "bad_requests.tsv")

# The kinds of the host core's errors as Python's exceptions.
EXCEPTIONS = {"usage": ValueError, "value": ValueError, "too-large": ValueError, "io": OSError,
              "damaged": OSError, "out-of-memory": MemoryError, "fault": RuntimeError,
              "cancelled": KeyboardInterrupt}


def _python_value(key, text, tmp_path):
    if key == "module" and text == "damaged":
        (tmp_path / "text.so").write_text("not a module")
        return str(tmp_path / "text.so")
    if key == "module":
        return FAULTING_MODULE if text == "faulting" else str(tmp_path / "nowhere.so")
    if key == "rect":
        return tuple(int(side) for side in text.split(","))
    if key in ("amount", "ridges", "threads"):
        return float(text) if "." in text else int(text)
    return text


def _bad_requests():
    rows = []
    with open(BAD_REQUESTS, encoding="utf-8") as table:
        for line in table:
            if line.startswith("#") or not line.strip():
                continue
            name, hosts, request, kind, field, message, python = line.rstrip("\n").split("\t")
            if "python" in hosts.split(","):
                values = dict(pair.split("=", 1) for pair in request.split(" "))
                rows.append((name, values, kind, field, python if python != "-" else message))
    return rows


@pytest.mark.parametrize("row", _bad_requests(), ids=lambda row: row[0])
def test_bad_requests_raise_their_kind_naming_the_argument(tmp_path, row):
    _, values, kind, field, message = row
    image = IMAGE
    if "image" in values:
        width, height = (int(side) for side in values.pop("image").split("x"))
        image = np.zeros((height, width, 3), np.uint8)
    keywords = {key: _python_value(key, text, tmp_path) for key, text in values.items()}
    message = message.replace("{module}", str(keywords.get("module", "")))
    expected = message if field in ("(module)", "(image)") else f"{field} {message}"
    with pytest.raises(EXCEPTIONS[kind]) as raised:
        zedova.ripple(image, **keywords)
    text = str(raised.value.strerror if isinstance(raised.value, OSError) and
               raised.value.errno else raised.value)
    if expected.endswith("..."):
        assert text.startswith(expected[:-3]), text
    else:
        assert text == expected
    if kind == "io":
        assert raised.value.errno == errno.ENOENT
        assert isinstance(raised.value, FileNotFoundError)


@pytest.mark.parametrize("rect", ["0,0,5,5", b"0,0,5,5", (0, 0, 5), (0, 0, 5, 5, 5),
                                  (0, 0, 5.0, 5), (0, True, 5, 5), 7],
                         ids=["string", "bytes", "three", "five", "float", "bool", "number"])
def test_rect_is_a_tuple_of_four_whole_numbers(rect):
    with pytest.raises(ValueError, match="^rect must be four whole numbers top,left,bottom,"
                                         "right from 0 to 32767, got "):
        zedova.ripple(IMAGE, rect=rect)


def test_rect_takes_a_tuple_a_list_or_numpy_integers():
    expected = zedova.ripple(IMAGE, rect=(3, 4, 30, 45))
    for rect in ([3, 4, 30, 45], tuple(np.array([3, 4, 30, 45], np.int64))):
        np.testing.assert_array_equal(zedova.ripple(IMAGE, rect=rect), expected)


@pytest.mark.parametrize("width,height,message", [
    (0, 5, "width must be a whole number from 1 to 32767, got 0"),
    (5, 40000, "height must be a whole number from 1 to 32767, got 40000"),
    ("7x", 3, "width must be a whole number from 1 to 32767, got '7x'"),
])
def test_map_size_names_the_argument(width, height, message):
    with pytest.raises(ValueError) as raised:
        zedova.coordinate_map(width, height)
    assert str(raised.value) == message


def test_signature_and_docstrings_carry_the_cores_defaults_and_ranges():
    import inspect
    for function in (zedova.ripple, zedova.coordinate_map):
        signature = inspect.signature(function)
        for name in ("mode", "amount", "ridges"):
            assert signature.parameters[name].default == zedova._zedova.DEFAULTS[name]
        assert "{" not in function.__doc__, function.__doc__
    low, high = zedova._zedova.RANGES["amount"]
    assert f"amount: {low} to {high}" in zedova.ripple.__doc__
    assert (inspect.signature(zedova.ripple).parameters["interpolation"].default
            == zedova._zedova.DEFAULTS["interpolation"])


@pytest.mark.parametrize("call,message", [
    (lambda: zedova.ripple(IMAGE, mask=np.zeros((40, 49), np.uint8)),
     "mask is 49 x 40, the image 50 x 40"),
    (lambda: zedova.ripple(IMAGE, mask="beta"), "mask must be a uint8 array or 'alpha', got 'beta'"),
    (lambda: zedova.ripple(np.zeros((4, 4, 6), np.uint8)), "6 channels are not"),
    (lambda: zedova.ripple(np.zeros((4, 4, 3), np.uint8), cmyk=True), "3 channels are not CMYK"),
    (lambda: zedova.ripple(np.zeros((0, 4, 3), np.uint8)),
     "the image is 4 x 0: it has no pixels"),
    (lambda: zedova.ripple(np.zeros((3, 32768), np.uint8)),
     r"the image is too large \(at most 32767 pixels a side and 2 GB\)"),
    (lambda: zedova.coordinate_map(5, 4, mask=np.zeros((5, 4), np.uint8)),
     "mask is 4 x 5, the map 5 x 4"),
], ids=["mask size", "mask word", "six channels", "cmyk of three", "no pixels",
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


# A Ctrl-C while the module runs (the stand-in module interrupts its own process, then asks the
# cancel query until it says stop) cancels the run and is the caller's KeyboardInterrupt; the
# next run works. In a child interpreter: the interrupt goes to the whole process.
INTERRUPTED_RUN = """
import sys
import numpy as np
import zedova
for call in (lambda: zedova.ripple(np.zeros((8, 8, 3), np.uint8), module=sys.argv[1]),
             lambda: zedova.coordinate_map(8, 8, module=sys.argv[1])):
    try:
        call()
        print("no interrupt")
    except KeyboardInterrupt:
        print("KeyboardInterrupt")
    except Exception as error:
        print(type(error).__name__, error)
print(zedova.ripple(np.zeros((8, 8, 3), np.uint8)).shape)
"""


def test_ctrl_c_during_a_run_is_keyboard_interrupt():
    done = subprocess.run([sys.executable, "-c", INTERRUPTED_RUN, INTERRUPT_MODULE],
                          capture_output=True, text=True, timeout=RUN_TIMEOUT)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["KeyboardInterrupt", "KeyboardInterrupt", "(8, 8, 3)"]


def test_missing_module_is_file_not_found(tmp_path):
    missing = str(tmp_path / "nowhere.so")
    for call in (lambda: zedova.ripple(IMAGE, module=missing),
                 lambda: zedova.coordinate_map(4, 4, module=missing),
                 lambda: zedova.info(missing)):
        with pytest.raises(FileNotFoundError, match="nowhere.so: file not found"):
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
     "mask is 40000 x 40000, the image 50 x 40"),
    ("map mask", "zedova.coordinate_map(5, 4, mask=fake((40000, 40000)))",
     "mask is 40000 x 40000, the map 5 x 4"),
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
