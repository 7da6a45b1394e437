"""zedova.ripple gives the bytes `zedova apply` writes for the same pixels and values."""

import numpy as np
import pytest

import zedova
from helpers import apply_program, pattern

# (name, channels, cmyk): every layout the command line reads.
LAYOUTS = [("grey", 1, False), ("grey+alpha", 2, False), ("rgb", 3, False),
           ("rgba", 4, False), ("cmyk", 4, True), ("cmyk+alpha", 5, True)]
MODES = [("around", -35, 3), ("out", 60, 7), ("pond", 10, 5)]


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16], ids=["8bit", "16bit"])
@pytest.mark.parametrize("layout", LAYOUTS, ids=[layout[0] for layout in LAYOUTS])
@pytest.mark.parametrize("mode", MODES, ids=[mode[0] for mode in MODES])
def test_same_bytes_as_apply(tmp_path, mode, layout, dtype):
    name, amount, ridges = mode
    _, channels, cmyk = layout
    pixels = pattern(29, 37, channels, dtype)
    expected = apply_program(pixels, tmp_path, ["--mode", name, "--amount", amount,
                                                "--ridges", ridges], cmyk=cmyk)
    got = zedova.ripple(pixels, name, amount, ridges, cmyk=cmyk)
    assert got.dtype == pixels.dtype and got.shape == pixels.shape
    assert not np.array_equal(got, pixels), "the filter left the image as it was"
    np.testing.assert_array_equal(got, expected)


# (name, keyword arguments, command-line options) over an RGBA or RGB image.
RUNS = [
    ("nearest", {"interpolation": "nearest"}, ["--interpolation", "nearest"]),
    ("bicubic", {"interpolation": "bicubic"}, ["--interpolation", "bicubic"]),
    ("rect", {"rect": (3, 5, 20, 31)}, ["--rect", "3,5,20,31"]),
    ("mask alpha", {"mask": "alpha"}, ["--mask", "alpha"]),
    ("defaults", {}, []),
    # The tile threads change nothing: one against three.
    ("threads", {"threads": 3, "mode": "around"}, ["--threads", "1", "--mode", "around"]),
]


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16], ids=["8bit", "16bit"])
@pytest.mark.parametrize("run", RUNS, ids=[run[0] for run in RUNS])
def test_options_as_apply(tmp_path, run, dtype):
    _, keywords, options = run
    pixels = pattern(26, 41, 4, dtype, seed=11)
    # The defaults are the module's own: the program's first run with a fresh kept file.
    expected = apply_program(pixels, tmp_path, options)
    np.testing.assert_array_equal(zedova.ripple(pixels, **keywords), expected)


def test_mask_array_as_mask_file(tmp_path):
    pixels = pattern(30, 24, 3, np.uint8, seed=3)
    mask = pattern(30, 24, 1, np.uint8, seed=4)[:, :, 0]
    mask[:, :8] = 0  # a band the filter must leave alone
    expected = apply_program(pixels, tmp_path, ["--mode", "out", "--amount", "-80"], mask=mask)
    got = zedova.ripple(pixels, "out", -80, mask=mask)
    np.testing.assert_array_equal(got, expected)
    np.testing.assert_array_equal(got[:, :8], pixels[:, :8])


def test_rect_leaves_the_rest(tmp_path):
    pixels = pattern(20, 20, 3, np.uint8)
    got = zedova.ripple(pixels, rect=(4, 4, 12, 16))
    outside = np.ones(pixels.shape[:2], bool)
    outside[4:12, 4:16] = False
    np.testing.assert_array_equal(got[outside], pixels[outside])
    assert not np.array_equal(got[4:12, 4:16], pixels[4:12, 4:16])


def test_two_dimensional_and_strided_input(tmp_path):
    wide = pattern(25, 60, 3, np.uint8)
    grey = np.ascontiguousarray(wide[:, :, 1])
    strided = wide[:, ::2, 1]  # a view that is not contiguous
    got = zedova.ripple(strided, "around", 40)
    assert got.shape == (25, 30)
    np.testing.assert_array_equal(got, zedova.ripple(np.ascontiguousarray(strided), "around", 40))
    expected = apply_program(grey[:, :, np.newaxis], tmp_path, ["--mode", "pond"])
    np.testing.assert_array_equal(zedova.ripple(grey, "pond")[:, :, np.newaxis], expected)


def test_big_endian_samples_as_native():
    pixels = pattern(19, 23, 3, np.uint16, seed=9)
    swapped = pixels.astype(">u2")
    got = zedova.ripple(swapped, "out")
    assert got.dtype == swapped.dtype
    np.testing.assert_array_equal(got, zedova.ripple(pixels, "out"))


def test_input_left_alone():
    pixels = pattern(16, 16, 4, np.uint16)
    before = pixels.copy()
    zedova.ripple(pixels, mask="alpha")
    np.testing.assert_array_equal(pixels, before)
