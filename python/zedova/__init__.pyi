# Type hints of the zedova package (the ripple filter module on numpy arrays).
from typing import Literal, NamedTuple, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

Mode = Literal["around", "out", "pond"]
Interpolation = Literal["nearest", "bilinear", "bicubic"]
Pixels = Union[npt.NDArray[np.uint8], npt.NDArray[np.uint16]]

def module_path(module: Optional[str] = ...) -> str: ...
def ripple(
    image: Pixels,
    mode: Mode = ...,
    amount: int = ...,
    ridges: int = ...,
    interpolation: Interpolation = ...,
    mask: Union[npt.NDArray[np.uint8], Literal["alpha"], None] = ...,
    rect: Optional[Tuple[int, int, int, int]] = ...,
    *,
    cmyk: bool = ...,
    threads: Optional[int] = ...,
    module: Optional[str] = ...,
) -> Pixels: ...
def coordinate_map(
    width: int,
    height: int,
    mode: Mode = ...,
    amount: int = ...,
    ridges: int = ...,
    mask: Optional[npt.NDArray[np.uint8]] = ...,
    raw: bool = ...,
    *,
    module: Optional[str] = ...,
) -> Union[npt.NDArray[np.float32], npt.NDArray[np.int32]]: ...

class Listing(NamedTuple):
    module: str
    description: str
    category: str
    name: str
    exports: Tuple[Tuple[int, str], ...]

def info(module: Optional[str] = ...) -> Listing: ...
