#!/usr/bin/python3
"""Times 24 MP PNG -> PNG `zedova apply` runs beside the OpenCV peer, with the sizes against
libpng's own single-thread write.

Side by side in one run (each round runs every program once, in turn, so that a change of load
falls on all of them), on peer_compare.py's photo-like RGB picture written as a PNG by zedova:
  - zedova apply (all threads, and --threads 1), mode around, bilinear, at the writer's default
    (libpng's adaptive filters, Z_RLE);
  - ripple_opencv (from the shared peers' folder, as peer_compare.py finds it, or --peers):
    the same kind of map on OpenCV's threads, cv::remap, cv::imwrite at OpenCV's default PNG
    settings (its zlib header says the fastest level, as Z_RLE's does);
  - image_copy: zedova's own decode + encode of the file, no filter.
Reports the median and best wall times, zedova's ratio to the peer (target: at most 0.5), and
each output's size; then zedova's output at --png-level 1, 6 and 9 beside libpng_write's
single-thread file of the same pixels at the same settings (target: within 1%), with the write's
time on one thread.
Needs numpy (Debian's python3-numpy) and OpenCV (libopencv-dev).
"""

import argparse
import os
import subprocess
import sys
import tempfile

from peer_compare import (SIZES, build_peers, default_peers, load, run, side_by_side,
                          write_photo_tiff)

TARGET_OPENCV = 0.5
TARGET_SIZE = 0.01


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--peers", default=default_peers(here))
    parser.add_argument("--size", type=int, default=24, help="megapixels: 1, 24 or 96")
    parser.add_argument("--repeat", type=int, default=7)
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    zedova = os.path.join(build, "zedova")
    image_copy = os.path.join(build, "bench", "image_copy")
    libpng_write = os.path.join(build, "bench", "libpng_write")
    for path in (zedova, image_copy, libpng_write):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: run scripts/build first")
    opencv = build_peers(os.path.abspath(arguments.peers), build).get("ripple_opencv")
    if not opencv:
        sys.exit("ripple_opencv could not be built")
    width, height = SIZES[arguments.size]
    with tempfile.TemporaryDirectory(prefix="zedova-png-") as folder:
        tiff = os.path.join(folder, "in.tif")
        write_photo_tiff(tiff, width, height)
        source = os.path.join(folder, "in.png")
        run([image_copy, tiff, source])
        params = os.path.join(folder, "parameters")
        out = os.path.join(folder, "out.png")
        apply = [zedova, "apply", source, out, "--mode", "around", "--amount", "50", "--quiet",
                 "--params", params]
        programs = {
            "zedova apply --threads all": apply,
            "zedova apply --threads 1": apply + ["--threads", "1"],
            "ripple_opencv": [opencv, source, os.path.join(folder, "opencv.png"), "around",
                              "bilinear"],
            "image_copy (decode + encode)": [image_copy, source, os.path.join(folder, "copy.png")],
        }
        results = side_by_side(programs, arguments.repeat)
        print(f"\n{width} x {height} ({arguments.size} MP) PNG -> PNG, mode around, medians of "
              f"{arguments.repeat} ({load()}, {os.cpu_count()} CPUs; input "
              f"{os.path.getsize(source) / 2**20:.2f} MB)")
        zedova_median, zedova_best = results["zedova apply --threads all"][:2]
        for name, (median, best, cpu, peak, _) in results.items():
            ratio = "" if name.startswith("zedova apply --threads all") else \
                f"  zedova / this {zedova_median / median:5.2f} (bests {zedova_best / best:4.2f})"
            print(f"  {name:30s} {median:7.3f} s (best {best:6.3f}, CPU {cpu:6.3f} s)  peak "
                  f"{peak / 1024:6.0f} MB{ratio}")
        ratio = zedova_median / results["ripple_opencv"][0]
        print(f"  target zedova / ripple_opencv <= {TARGET_OPENCV}: {ratio:.2f} "
              f"{'ok' if ratio <= TARGET_OPENCV else 'ABOVE TARGET'}")
        print(f"  sizes: zedova {os.path.getsize(out) / 2**20:.2f} MB, ripple_opencv "
              f"{os.path.getsize(os.path.join(folder, 'opencv.png')) / 2**20:.2f} MB")

        print("\nzedova's output against libpng's own single-thread write of the same pixels")
        for level in (None, 1, 6, 9):
            name = "default (Z_RLE)" if level is None else f"--png-level {level}"
            ours = os.path.join(folder, "level.png")
            seconds = run(apply[:3] + [ours] + apply[4:] +
                             ([] if level is None else ["--png-level", str(level)]))[0]
            reference = os.path.join(folder, "libpng.png")
            written = subprocess.run([libpng_write, ours, reference] +
                                     ([] if level is None else [str(level)]),
                                     capture_output=True, text=True, check=True).stdout.split()
            size, theirs = os.path.getsize(ours), os.path.getsize(reference)
            change = size / theirs - 1
            print(f"  {name:16s} zedova {size:10d} bytes (whole run {seconds:6.3f} s), libpng "
                  f"{theirs:10d} bytes (its write alone {float(written[0]):6.3f} s on one "
                  f"thread): {change * 100:+.2f}% "
                  f"{'ok' if abs(change) <= TARGET_SIZE else 'ABOVE TARGET'}")


if __name__ == "__main__":
    main()
