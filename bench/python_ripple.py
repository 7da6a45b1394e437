#!/usr/bin/python3
"""Times zedova.ripple on a 24 MP uint8 RGB array against the filter part of `zedova apply`.

For each mode, best of --repeat runs each, the two taken in turn so a busy machine weighs on
both alike: the whole zedova.ripple call (module load, run, result array) against the whole
filter step `zedova apply --timing` reports for the same pixels in a TIFF (the module's start,
tiles and finish and the host's sampling, no file codecs), both with --threads tile threads; the
core alone (the Continue calls) is shown beside. Target: the call costs at most the filter step
plus 10%. Run with Debian's python3 (it has numpy):
  /usr/bin/python3 bench/python_ripple.py [--build build] [--size 6000x4000] [--repeat 3]
                                          [--threads 1]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

from tiff_file import write_array_tiff

TARGET_RATIO = 1.10


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--size", default="6000x4000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--threads", type=int, default=1,
                        help="tile threads of both (default 1: steadier on a shared machine)")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    sys.path.insert(0, os.path.join(build, "python"))
    import numpy as np
    import zedova

    width, height = (int(v) for v in arguments.size.split("x"))
    megapixels = width * height / 1e6
    generator = np.random.default_rng(1)
    ramp = np.linspace(0, 255, width, dtype=np.float32)[np.newaxis, :, np.newaxis]
    pixels = (ramp + generator.integers(0, 32, (height, width, 3))).astype(np.uint8)
    print(f"image: {width} x {height} RGB uint8, {megapixels:.1f} MP, best of {arguments.repeat}, "
          f"tile threads: {arguments.threads}")

    failed = False
    with tempfile.TemporaryDirectory(prefix="zedova-bench-") as folder:
        source = os.path.join(folder, "in.tif")
        write_array_tiff(source, pixels)
        for mode in ("around", "out", "pond"):
            core = step = call = float("inf")
            for _ in range(arguments.repeat):
                done = subprocess.run(
                    [os.path.join(build, "zedova"), "apply", source,
                     os.path.join(folder, "out.tif"), "--mode", mode, "--amount", "50",
                     "--threads", str(arguments.threads), "--quiet", "--timing",
                     "--params", os.path.join(folder, "parameters")],
                    capture_output=True, text=True, check=True)
                found = re.search(r"MP in ([0-9.]+) s.*whole filter step ([0-9.]+) s", done.stderr)
                if not found:
                    sys.exit(f"no timing line from zedova:\n{done.stderr}")
                core = min(core, float(found.group(1)))
                step = min(step, float(found.group(2)))
                started = time.perf_counter()
                zedova.ripple(pixels, mode, 50, threads=arguments.threads)
                call = min(call, time.perf_counter() - started)
            ratio = call / step
            mark = "ok" if ratio <= TARGET_RATIO else "ABOVE TARGET"
            failed |= ratio > TARGET_RATIO
            print(f"  {mode:7s} apply filter step {step:6.3f} s (core {core:6.3f} s)   "
                  f"zedova.ripple {call:6.3f} s   ratio {ratio:5.3f}  "
                  f"target <= {TARGET_RATIO:.2f}: {mark}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
