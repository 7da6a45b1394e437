#!/usr/bin/python3
"""Times zedova:ripple in a GEGL graph on a 24 MP RGB buffer against the filter step of `zedova apply`.

For each mode, --repeat rounds, the two taken in turn so a busy machine weighs on both alike: the
first render of the graph in a process (zedova-gegl-time: the operation reads its input buffer,
runs the module through the core and writes the result buffer; GEGL initialised and the module's
first use made beforehand; a second render in the same process is shown beside) against the
whole filter step `zedova apply --timing` reports for the same pixels in an uncompressed TIFF
(the module's start, tiles and finish and the host's sampling; no file codecs), both on every
core (--threads sets ZEDOVA_THREADS for both). On a shared machine one run
of either side can be 30% off its usual time, so the target is judged on the medians: the render
costs at most 1.3 times the filter step; the best-of ratio is shown beside.
Run with Debian's python3 (it has numpy), after scripts/build:
  /usr/bin/python3 bench/gegl_compare.py [--build build] [--size 6000x4000] [--repeat 9]
                                         [--threads N] [--bits 8|16]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile

from tiff_file import write_array_tiff

TARGET_RATIO = 1.30


def system_plugins():
    done = subprocess.run(["pkg-config", "--variable=pluginsdir", "gegl-0.4"],
                          capture_output=True, text=True)
    return done.stdout.strip() or "/usr/lib/x86_64-linux-gnu/gegl-0.4"


def time_apply(build, folder, source, mode, environment):
    """The whole filter step of one `zedova apply --timing`, in seconds."""
    done = subprocess.run(
        [os.path.join(build, "zedova"), "apply", source, os.path.join(folder, "out.tif"),
         "--mode", mode, "--amount", "50", "--quiet", "--timing",
         "--params", os.path.join(folder, "parameters")],
        capture_output=True, text=True, check=True, env=environment)
    found = re.search(r"whole filter step ([0-9.]+) s", done.stderr)
    if not found:
        sys.exit(f"no timing line from zedova:\n{done.stderr}")
    return float(found.group(1))


def time_render(build, source, mode, environment):
    """Seconds of the first render of the graph through zedova:ripple in a process, and of a
    second one in the same process (GEGL's tiles then come from memory it has had before)."""
    done = subprocess.run(
        [os.path.join(build, "bench", "zedova-gegl-time"), source, mode, "50", "2"],
        capture_output=True, text=True, env=environment)
    found = [float(v) for v in re.findall(r"render ([0-9.]+) s", done.stdout)]
    if done.returncode != 0 or len(found) != 2:
        sys.exit(f"zedova-gegl-time failed:\n{done.stdout}{done.stderr}")
    return found[0], found[1]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--size", default="6000x4000")
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--threads", type=int, default=0,
                        help="threads of both (default 0: every core, as each host runs)")
    parser.add_argument("--bits", type=int, default=8, choices=(8, 16))
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    import numpy as np

    environment = dict(os.environ)
    environment["GEGL_PATH"] = os.path.join(build, "gegl") + ":" + system_plugins()
    if arguments.threads > 0:
        environment["ZEDOVA_THREADS"] = str(arguments.threads)
    width, height = (int(v) for v in arguments.size.split("x"))
    megapixels = width * height / 1e6
    generator = np.random.default_rng(1)
    top = 255 if arguments.bits == 8 else 65535
    ramp = np.linspace(0, top - top // 8, width, dtype=np.float32)[np.newaxis, :, np.newaxis]
    noise = generator.integers(0, top // 8, (height, width, 3))
    pixels = (ramp + noise).astype(np.uint8 if arguments.bits == 8 else np.uint16)
    print(f"image: {width} x {height} RGB {arguments.bits}-bit, {megapixels:.1f} MP, "
          f"{arguments.repeat} rounds, threads: {arguments.threads or 'every core'}")

    failed = False
    with tempfile.TemporaryDirectory(prefix="zedova-bench-") as folder:
        source = os.path.join(folder, "in.tif")
        write_array_tiff(source, pixels)
        for mode in ("around", "out", "pond"):
            steps, renders, agains = [], [], []
            for round in range(arguments.repeat):
                # Each side goes first in every other round.
                if round % 2:
                    first, again = time_render(build, source, mode, environment)
                steps.append(time_apply(build, folder, source, mode, environment))
                if round % 2 == 0:
                    first, again = time_render(build, source, mode, environment)
                renders.append(first)
                agains.append(again)
            ratio = statistics.median(renders) / statistics.median(steps)
            mark = "ok" if ratio <= TARGET_RATIO else "ABOVE TARGET"
            failed |= ratio > TARGET_RATIO
            print(f"  {mode:7s} apply filter step {statistics.median(steps):6.3f} s "
                  f"(best {min(steps):5.3f})   zedova:ripple {statistics.median(renders):6.3f} s "
                  f"(best {min(renders):5.3f})   ratio of medians {ratio:5.3f} "
                  f"(of bests {min(renders) / min(steps):5.3f})  "
                  f"target <= {TARGET_RATIO:.2f}: {mark}")
            print(f"          a second render in the same process {statistics.median(agains):6.3f} s "
                  f"(best {min(agains):5.3f}), ratio of medians "
                  f"{statistics.median(agains) / statistics.median(steps):5.3f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
