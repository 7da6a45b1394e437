#!/usr/bin/python3
"""Times `zedova apply` on the same picture at 8 and at 16 bits a sample, prints the ratio.

A smooth 6000 x 4000 RGB pattern is written as two uncompressed TIFFs (8 and 16 bits), each
filtered --repeat times in one mode; the best whole-process time and the filter core's time
(zedova's --timing) of each, and 16-bit over 8-bit. Target: 16 bits at most twice 8 bits.
Needs numpy (Debian's python3-numpy).
"""

import argparse
import os
import re
import subprocess
import tempfile
import time

import numpy as np

from tiff_file import write_array_tiff


def best_run(zedova, source, target, mode, repeat):
    whole, core = float("inf"), float("inf")
    for _ in range(repeat):
        started = time.perf_counter()
        done = subprocess.run([zedova, "apply", source, target, "--quiet", "--timing",
                               "--mode", mode], capture_output=True, text=True, check=True)
        whole = min(whole, time.perf_counter() - started)
        found = re.search(r"in ([0-9.]+) s", done.stderr)
        core = min(core, float(found.group(1)))
    return whole, core


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--zedova", default=os.path.join(here, "..", "build", "zedova"))
    parser.add_argument("--mode", default="around")
    parser.add_argument("--repeat", type=int, default=5)
    options = parser.parse_args()
    y, x = np.mgrid[0:4000, 0:6000]
    pattern = np.stack([x * 255 // 6000, np.where((x // 16) % 2, 200, 40), (x + y) % 256], -1)
    with tempfile.TemporaryDirectory() as folder:
        results = {}
        for bits, pixels in ((8, pattern.astype(np.uint8)),
                             (16, (pattern * 257 + x[..., None] % 7).astype(np.uint16))):
            source = os.path.join(folder, "in%d.tif" % bits)
            write_array_tiff(source, pixels)
            results[bits] = best_run(options.zedova, source, os.path.join(folder, "out.tif"),
                                     options.mode, options.repeat)
            print("%2d bits: whole %.3f s, filter core %.3f s" % ((bits,) + results[bits]))
        print("16 / 8 bits: whole %.2f, filter core %.2f (target: at most 2)" % (
            results[16][0] / results[8][0], results[16][1] / results[8][1]))


if __name__ == "__main__":
    main()
