"""The ZIZODAD7 ripple filter on numpy arrays: the real module, run through the platform.

Every call loads the filter module, runs it once over the array and unloads it, as one
``zedova apply`` does, so the bytes are the same as the command line's for the same pixels and
values. The module keeps one run's state per process and the platform under it is one per
process too: calls from several threads are therefore taken one at a time (a lock inside the
extension), with the GIL released while the module runs, so other Python threads go on.

Nothing is kept between calls: the values given (or the defaults below) are the whole run, and
the command line's kept parameter file is neither read nor written.

The module is the ``ZIZODAD7.so`` given by ``module=``, else ``$ZEDOVA_MODULE``, else the one
installed beside this package (or, in a build tree, two folders up).
"""

import os as _os
# Imported under private names, so that the package's namespace holds its API alone.
from typing import NamedTuple as _NamedTuple
from typing import Optional as _Optional
from typing import Tuple as _Tuple
from typing import Union as _Union

import numpy as _np

from . import _zedova

__all__ = ["ripple", "coordinate_map", "info", "Listing", "module_path"]

_HERE = _os.path.dirname(_os.path.abspath(__file__))
# The values' defaults and ranges, as the host core has them.
_DEFAULTS = _zedova.DEFAULTS
_RANGES = _zedova.RANGES


def module_path(module: _Optional[str] = None) -> str:
    """The filter module a call runs: ``module``, ``$ZEDOVA_MODULE`` or the bundled one."""
    if module:
        return _os.fspath(module)
    if _os.environ.get("ZEDOVA_MODULE"):
        return _os.environ["ZEDOVA_MODULE"]
    beside = _os.path.join(_HERE, "ZIZODAD7.so")
    if _os.path.exists(beside):
        return beside
    return _os.path.normpath(_os.path.join(_HERE, "..", "..", "ZIZODAD7.so"))


def _mask_view(mask, name: str = "mask") -> _Optional[_np.ndarray]:
    """The mask as an array, its type checked; not yet copied."""
    if mask is None:
        return None
    array = _np.asarray(mask)
    if array.dtype != _np.uint8 or array.ndim != 2:
        raise TypeError(f"{name} must be a uint8 array of H x W, not {array.dtype} "
                        f"{' x '.join(map(str, array.shape))}")
    return array


def _contiguous(array: _Optional[_np.ndarray]) -> _Optional[_np.ndarray]:
    return None if array is None else _np.ascontiguousarray(array)


def _documented(function):
    """The docstring's {names} filled in with the core's ranges and defaults."""
    values = {f"{name}_{end}": bound for name, pair in _RANGES.items()
              for end, bound in zip(("low", "high"), pair)}
    values.update({f"default_{name}": value for name, value in _DEFAULTS.items()})
    values["modes"] = ", ".join(f'"{name}"' for name in _zedova.MODES)
    values["interpolations"] = ", ".join(f'"{name}"' for name in _zedova.INTERPOLATIONS)
    function.__doc__ = function.__doc__.format(**values)
    return function


@_documented
def ripple(image: _np.ndarray, mode: str = _DEFAULTS["mode"], amount: int = _DEFAULTS["amount"],
           ridges: int = _DEFAULTS["ridges"], interpolation: str = _DEFAULTS["interpolation"],
           mask: _Union[_np.ndarray, str, None] = None,
           rect: _Optional[_Tuple[int, int, int, int]] = None, *,
           cmyk: bool = False, threads: _Optional[int] = None,
           module: _Optional[str] = None) -> _np.ndarray:
    """Ripples an image as ``zedova apply`` does; returns a new array of the same shape and dtype.

    image: uint8 or uint16 (16 bits a plane, filtered at that depth as the command line
        filters 16-bit files), H x W or H x W x C:
        C = 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA (CMYK when ``cmyk=True``),
        5 CMYK and alpha. Alpha is the last channel, not premultiplied.
    mode: one of {modes} (``--mode``); default "{default_mode}".
    amount: {amount_low} to {amount_high} (``--amount``), the strength and direction of the
        ripples; default {default_amount}.
    ridges: {ridges_low} to {ridges_high} (``--ridges``); default {default_ridges}.
    interpolation: one of {interpolations} (``--interpolation``); default
        "{default_interpolation}".
    mask: None; a uint8 H x W array the module reads as it reads ``--mask FILE`` (where it is
        0 the pixels stay as they are); or "alpha", the image's alpha channel as the mask,
        which then leaves the run as it came (``--mask alpha``).
    rect: a tuple (top, left, bottom, right) of whole numbers from {rect_low} to {rect_high}
        in pixels, bottom and right exclusive (``--rect``); the pixels outside it are returned
        unchanged. None: the whole image.
    cmyk: four channels are CMYK rather than RGBA.
    threads: {threads_low} to {threads_high} threads that sample tiles while the module maps
        the next ones (``--threads``); None: ``$ZEDOVA_THREADS``, else every core. The bytes
        are the same whatever the number.
    module: the filter module to run (``--module``); see ``module_path``.

    Raises ValueError for a value out of its range, naming the argument ("amount must be a
    whole number from {amount_low} to {amount_high}, got 200"), TypeError for an array of
    another dtype or shape, OSError when the module's file cannot be read (FileNotFoundError
    when it is missing), MemoryError when memory runs out, KeyboardInterrupt when the run is
    cancelled (Ctrl-C while the module runs), and RuntimeError when the module fails, e.g.
    "ZIZODAD7 made a protection fault (...)"; the interpreter goes on after each.
    """
    array = _np.asarray(image)
    given = array.dtype
    wide_foreign = given.kind == "u" and given.itemsize == 2 and not given.isnative
    if not wide_foreign and array.dtype not in (_np.uint8, _np.uint16):
        raise TypeError(f"image must be uint8 or uint16, not {array.dtype}")
    if array.ndim not in (2, 3):
        raise TypeError(f"image must be H x W or H x W x C, not {array.ndim} dimensions")
    mask_alpha = isinstance(mask, str)
    if mask_alpha and mask != "alpha":
        raise ValueError(f"mask must be a uint8 array or 'alpha', got {mask!r}")
    mask_array = None if mask_alpha else _mask_view(mask)
    # The sizes from the shapes alone, before any copy: a strided view (as_strided, a
    # broadcast) may claim far more memory than it shares.
    _zedova.check_shape(list(array.shape), given.itemsize,
                        None if mask_array is None else list(mask_array.shape))
    if wide_foreign:
        array = array.astype(_np.uint16)  # big-endian samples, as some TIFF readers give them
    planes = array if array.ndim == 3 else array[:, :, _np.newaxis]
    result = _zedova.filter(_np.ascontiguousarray(planes), bool(cmyk), mode, amount, ridges,
                            interpolation, rect, _contiguous(mask_array), mask_alpha, threads,
                            module_path(module))
    return result.reshape(array.shape).astype(given, copy=False)


@_documented
def coordinate_map(width: int, height: int, mode: str = _DEFAULTS["mode"],
                   amount: int = _DEFAULTS["amount"], ridges: int = _DEFAULTS["ridges"],
                   mask: _Optional[_np.ndarray] = None, raw: bool = False, *,
                   module: _Optional[str] = None) -> _np.ndarray:
    """The module's source-coordinate map of a width x height selection, as ``zedova map``.

    Entry [y, x] says where the filter samples the source for pixel (x, y), in pixels of the
    selection (positions outside it clamp to the nearest edge when sampled).

    raw=False: float32 H x W x 2, x then y, ready for ``cv2.remap(src, m[..., 0], m[..., 1],
        ...)``; raw=True: the exact int32 16.16 fixed-point values, also x then y (the module
        and ``zedova map``'s raw file keep them y then x), so ``raw / 65536`` is the float map.
    width, height: {width_low} to {width_high}.
    mode, amount, ridges: as for ``ripple``; mask: a uint8 H x W array as there.

    Raises as ``ripple`` does: ValueError for a value out of its range, naming the argument.
    """
    mask_array = _mask_view(mask)
    # The map's size and the mask's against it before the mask is copied.
    _zedova.check_map_shape(width, height, None if mask_array is None else list(mask_array.shape))
    entries = _zedova.coordinate_map(width, height, mode, amount, ridges, _contiguous(mask_array),
                                     module_path(module))
    xy = entries[:, :, ::-1]
    if raw:
        return _np.ascontiguousarray(xy)
    return (xy.astype(_np.float64) / 65536.0).astype(_np.float32)


class Listing(_NamedTuple):
    """The module's listing, as ``zedova info`` prints it."""

    module: str  # the module's name, "ZIZODAD7"
    description: str
    category: str  # the menu it goes in
    name: str  # its entry in that menu
    exports: _Tuple[_Tuple[int, str], ...]  # (ordinal, name), by ordinal


def info(module: _Optional[str] = None) -> Listing:
    """The module's listing: name, description, menu category and entry, exports.

    Raises OSError when the module's file is missing (FileNotFoundError) or is no module, and
    RuntimeError when its start-up fails.
    """
    return Listing(**_zedova.listing(module_path(module)))
