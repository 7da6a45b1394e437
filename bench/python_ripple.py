#!/usr/bin/python3
"""Times zedova.ripple on a 24 MP uint8 RGB array against the filter part of `zedova apply`.

For each mode, --repeat rounds, the two taken in turn so a busy machine weighs on both alike:
the whole zedova.ripple call (module load, run, result array) against the whole
filter step `zedova apply --timing` reports for the same pixels in a TIFF (the module's start,
tiles and finish and the host's sampling, no file codecs), both with --threads tile threads; the
core alone (the Continue calls) is shown beside. Each side's median and best are printed. On a
shared machine one run of either side can be 30% off its usual time, so the target is judged on
the medians: the call costs at most the filter step plus 10%; the best-of ratio is shown beside.
Run with Debian's python3 (it has numpy):
  /usr/bin/python3 bench/python_ripple.py [--build build] [--size 6000x4000] [--repeat 9]
                                          [--threads 1]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from tiff_file import write_array_tiff

TARGET_RATIO = 1.10


def time_apply(build, folder, source, mode, threads):
    """The filter core and the whole filter step of one `zedova apply --timing`, in seconds."""
    done = subprocess.run(
        [os.path.join(build, "zedova"), "apply", source, os.path.join(folder, "out.tif"),
         "--mode", mode, "--amount", "50", "--threads", str(threads), "--quiet", "--timing",
         "--params", os.path.join(folder, "parameters")],
        capture_output=True, text=True, check=True)
    found = re.search(r"MP in ([0-9.]+) s.*whole filter step ([0-9.]+) s", done.stderr)
    if not found:
        sys.exit(f"no timing line from zedova:\n{done.stderr}")
    return float(found.group(1)), float(found.group(2))


def time_call(zedova, pixels, mode, threads):
    """Seconds of one whole zedova.ripple call."""
    started = time.perf_counter()
    zedova.ripple(pixels, mode, 50, threads=threads)
    return time.perf_counter() - started


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--size", default="6000x4000")
    parser.add_argument("--repeat", type=int, default=9)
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
    print(f"image: {width} x {height} RGB uint8, {megapixels:.1f} MP, {arguments.repeat} rounds, "
          f"tile threads: {arguments.threads}")

    failed = False
    with tempfile.TemporaryDirectory(prefix="zedova-bench-") as folder:
        source = os.path.join(folder, "in.tif")
        write_array_tiff(source, pixels)
        for mode in ("around", "out", "pond"):
            cores, steps, calls = [], [], []
            for round in range(arguments.repeat):
                # Each side goes first in every other round, so neither always runs on the
                # memory the other has just given back.
                if round % 2:
                    calls.append(time_call(zedova, pixels, mode, arguments.threads))
                core, step = time_apply(build, folder, source, mode, arguments.threads)
                cores.append(core)
                steps.append(step)
                if round % 2 == 0:
                    calls.append(time_call(zedova, pixels, mode, arguments.threads))
            ratio = statistics.median(calls) / statistics.median(steps)
            mark = "ok" if ratio <= TARGET_RATIO else "ABOVE TARGET"
            failed |= ratio > TARGET_RATIO
            print(f"  {mode:7s} apply filter step {statistics.median(steps):6.3f} s "
                  f"(best {min(steps):5.3f}; core {statistics.median(cores):5.3f})   "
                  f"zedova.ripple {statistics.median(calls):6.3f} s (best {min(calls):5.3f})   "
                  f"ratio of medians {ratio:5.3f} (of bests {min(calls) / min(steps):5.3f})  "
                  f"target <= {TARGET_RATIO:.2f}: {mark}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
