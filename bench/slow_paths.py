#!/usr/bin/python3
"""Times the runs that once took a slower path against the plain run of the same pixels.

Side by side, in turns, medians of --repeat rounds (bests in brackets), wall seconds of whole
`zedova apply` runs at --threads:
  separate planes: the same 24 MP RGB as one interleaved strip, against separate planes
    (PlanarConfiguration 2) in one strip a plane and in strips of 16 rows;
  masks: the same RGBA with no mask against --mask alpha, and RGB with no mask against
    --mask FILE (an 8-bit grey TIFF of the image's size);
  coordinate_map: zedova.coordinate_map (float32 and raw) against zedova.ripple of the same
    size, whose run makes the same map and samples the image too.
Target: each at most 1.2 times its plain run. Run with Debian's python3 (it has numpy):
  /usr/bin/python3 bench/slow_paths.py [--build build] [--size 6000x4000] [--repeat 9]
                                       [--threads 0] [--only tiff,mask,map]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

from tiff_file import write_strips_tiff

TARGET = 1.2


def picture(width, height, planes):
    """A smooth picture with edges and noise, so no sample is the same as its neighbours."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    rng = np.random.default_rng(5)
    out = np.empty((height, width, planes), np.uint8)
    for plane in range(planes):
        value = 128 + 90 * np.sin(x / (170 + 40 * plane) + y / (230 - 30 * plane) + plane)
        value += ((x // 500 + y // 400) % 2) * 30 + rng.normal(0, 3, x.shape).astype(np.float32)
        out[:, :, plane] = np.clip(value, 0, 255).astype(np.uint8)
    return out


def apply_command(build, folder, source, output, threads, extra=()):
    command = [os.path.join(build, "zedova"), "apply", source, output,
               "--mode", "pond", "--amount", "50", "--quiet",
               "--params", os.path.join(folder, "parameters")] + list(extra)
    if threads:
        command += ["--threads", str(threads)]
    return command


def run_seconds(command, output):
    """Seconds of one run, its output removed first: replacing a large file frees its pages in
    the run that replaces it, which would weigh on whichever case came after a larger one."""
    if os.path.exists(output):
        os.remove(output)
    started = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{done.stderr.decode(errors='replace')}")
    return seconds


def in_turns(cases, repeat):
    """{name: [seconds]} of callables run once each per round."""
    times = {name: [] for name in cases}
    for _ in range(repeat):
        for name, case in cases.items():
            times[name].append(case())
    return times


def report(title, times, plains):
    """Each case's median and best, and its median against its plain run's: `plains` maps a
    case to the name of its plain run (a plain run is not in it)."""
    print(f"\n{title}")
    for name, values in times.items():
        median = statistics.median(values)
        verdict = ""
        if name in plains:
            ratio = median / statistics.median(times[plains[name]])
            verdict = f"  {ratio:.2f} x {plains[name]}" + ("" if ratio <= TARGET else "  (over)")
        print(f"  {name:<28} {median:.3f} s ({min(values):.3f}){verdict}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--size", default="6000x4000")
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--threads", type=int, default=0, help="0: every core")
    parser.add_argument("--only", default="tiff,mask,map")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    width, height = map(int, arguments.size.split("x"))
    only = set(arguments.only.split(","))
    threads = arguments.threads
    with tempfile.TemporaryDirectory() as folder:
        rgb = picture(width, height, 3)
        path = lambda name: os.path.join(folder, name)
        def run(source, extra=()):
            output = path("out-%d.tif" % len(outputs))
            outputs.append(output)
            return lambda: run_seconds(apply_command(build, folder, source, output, threads, extra),
                                       output)

        outputs = []
        if "tiff" in only:
            write_strips_tiff(path("contig.tif"), rgb, height)
            write_strips_tiff(path("planes.tif"), rgb, height, separate=True)
            write_strips_tiff(path("planes16.tif"), rgb, 16, separate=True)
            report("separate planes (whole apply)", in_turns({
                "interleaved": run(path("contig.tif")),
                "separate, a strip a plane": run(path("planes.tif")),
                "separate, strips of 16 rows": run(path("planes16.tif")),
            }, arguments.repeat), {"separate, a strip a plane": "interleaved",
                                   "separate, strips of 16 rows": "interleaved"})
        if "mask" in only:
            rgba = picture(width, height, 4)
            write_strips_tiff(path("rgba.tif"), rgba, height)
            write_strips_tiff(path("rgb.tif"), rgb, height)
            write_strips_tiff(path("mask.tif"), rgba[:, :, 3:], height)
            report("masks (whole apply)", in_turns({
                "RGBA": run(path("rgba.tif")),
                "RGBA --mask alpha": run(path("rgba.tif"), ["--mask", "alpha"]),
                "RGB": run(path("rgb.tif")),
                "RGB --mask FILE": run(path("rgb.tif"), ["--mask", path("mask.tif")]),
            }, arguments.repeat), {"RGBA --mask alpha": "RGBA", "RGB --mask FILE": "RGB"})
        if "map" in only:
            sys.path.insert(0, os.path.join(build, "python"))
            import zedova

            options = {"threads": threads} if threads else {}

            def timed(call):
                def case():
                    started = time.perf_counter()
                    call()
                    return time.perf_counter() - started
                return case

            report("coordinate_map (one call)", in_turns({
                "ripple": timed(lambda: zedova.ripple(rgb, "pond", 50, **options)),
                "coordinate_map": timed(lambda: zedova.coordinate_map(width, height, "pond", 50)),
                "coordinate_map raw": timed(
                    lambda: zedova.coordinate_map(width, height, "pond", 50, raw=True)),
            }, arguments.repeat), {"coordinate_map": "ripple", "coordinate_map raw": "ripple"})


if __name__ == "__main__":
    main()
