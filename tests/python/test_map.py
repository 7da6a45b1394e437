"""zedova.coordinate_map against `zedova map`'s raw file, and as cv2.remap-style floats."""

import numpy as np
import pytest

import zedova
from helpers import pattern, run_program, write_tiff

# The last is many tiles, turned into the array's layout on several threads.
MAPS = [("around", -50, 2, 31, 17), ("out", 100, 20, 12, 40), ("pond", 10, 5, 64, 48),
        ("around", 35, 7, 700, 301)]


def program_map(tmp_path, width, height, options):
    """`zedova map`'s raw file as int32 H x W x 2, y then x [16.16]."""
    raw = tmp_path / "map.raw"
    done = run_program(["map", "--width", width, "--height", height, "-o", raw] + options,
                       tmp_path)
    assert done.returncode == 0, done.stderr
    return np.fromfile(raw, dtype="<i4").reshape(height, width, 2)


@pytest.mark.parametrize("case", MAPS, ids=[case[0] for case in MAPS])
def test_raw_as_the_program(tmp_path, case):
    mode, amount, ridges, width, height = case
    expected = program_map(tmp_path, width, height,
                           ["--mode", mode, "--amount", amount, "--ridges", ridges])
    raw = zedova.coordinate_map(width, height, mode, amount, ridges, raw=True)
    assert raw.dtype == np.int32 and raw.shape == (height, width, 2)
    np.testing.assert_array_equal(raw[..., 0], expected[..., 1])  # x
    np.testing.assert_array_equal(raw[..., 1], expected[..., 0])  # y


def test_masked_map_as_the_program(tmp_path):
    mask = pattern(20, 30, 1, np.uint8, seed=5)
    write_tiff(tmp_path / "mask.tif", mask)
    expected = program_map(tmp_path, 30, 20, ["--mode", "out", "--mask", tmp_path / "mask.tif"])
    raw = zedova.coordinate_map(30, 20, "out", mask=mask[:, :, 0], raw=True)
    np.testing.assert_array_equal(raw[..., ::-1], expected)


@pytest.mark.parametrize("size", [(40, 30), (901, 257)], ids=["one tile", "many tiles"])
def test_float_map_is_the_raw_one_in_pixels(size):
    width, height = size
    raw = zedova.coordinate_map(width, height, "around", 70, 9, raw=True)
    floats = zedova.coordinate_map(width, height, "around", 70, 9)
    assert floats.dtype == np.float32 and floats.shape == (height, width, 2)
    assert raw.flags.c_contiguous and floats.flags.c_contiguous
    np.testing.assert_array_equal(floats, (raw / 65536.0).astype(np.float32))


def test_identity_map_is_x_then_y():
    # With no ripples the map is the identity to the last fixed-point bit: x then y, as remap
    # takes them (a non-square selection tells the two apart).
    identity = zedova.coordinate_map(8, 6, "pond", 0, raw=True)
    ys, xs = np.mgrid[0:6, 0:8]
    assert np.abs(identity[..., 0] - (xs << 16)).max() <= 1
    assert np.abs(identity[..., 1] - (ys << 16)).max() <= 1


def test_nearest_ripple_samples_where_the_map_says():
    # An RGB image whose red and green name their own position: the nearest-neighbour result shows
    # the position each pixel was taken from, rounded as the host rounds.
    height, width = 24, 32
    ys, xs = np.mgrid[0:height, 0:width]
    pixels = np.stack([xs, ys], axis=2).astype(np.uint8)
    pixels = np.concatenate([pixels, np.zeros((height, width, 1), np.uint8)], axis=2)
    got = zedova.ripple(pixels, "around", 60, 4, interpolation="nearest")
    floats = zedova.coordinate_map(width, height, "around", 60, 4)
    taken = np.stack([got[..., 0], got[..., 1]], axis=2).astype(np.float32)
    clamped = np.clip(floats, 0, [width - 1, height - 1])
    assert np.abs(taken - clamped).max() <= 1.0
