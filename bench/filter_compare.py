#!/usr/bin/env python3
"""Times `zedova apply` beside a peer swirl on one large uncompressed RGB TIFF, prints ratios.

Measures, best of --repeat runs each:
  - the filter core (module mapping + host resampling, one thread) from zedova's own --timing,
    in each mode, without file input and output;
  - the whole `zedova apply` process against ImageMagick's single-thread `-swirl 90` on the
    same file (skipped when ImageMagick's convert is not installed);
  - zedova's peak memory against the image in plus the image out.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import tiff_file

TARGET_CORE_MPS = 40.0
TARGET_WHOLE_RATIO = 1 / 3


def write_tiff(path, width, height):
    """An uncompressed 8-bit RGB TIFF of a smooth pattern with some edges, one strip."""
    row = bytearray(width * 3)
    for x in range(width):
        row[3 * x] = (x * 255) // (width - 1)
        row[3 * x + 1] = 200 if (x // 16) % 2 else 40
        row[3 * x + 2] = (x * 7) & 255

    def rows():
        for y in range(height):
            shift = (y * 3 * 5) % len(row)
            yield row[shift:] + row[:shift]

    tiff_file.write_tiff(path, width, height, 3, 8, rows())


def run(command, env=None):
    """Wall seconds, peak resident KB, stderr text of one process."""
    started = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env=env)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - started
    errors = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}\n{errors}")
    return seconds, usage.ru_maxrss, errors


def find_peer():
    for candidate in ("/usr/bin/convert", shutil.which("convert")):
        if candidate and os.access(candidate, os.X_OK):
            try:
                version = subprocess.run([candidate, "-version"], capture_output=True, text=True)
            except OSError:
                continue
            if "ImageMagick" in version.stdout:
                return candidate
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--size", default="6000x4000")
    parser.add_argument("--repeat", type=int, default=3)
    arguments = parser.parse_args()
    width, height = (int(v) for v in arguments.size.split("x"))
    zedova = os.path.join(arguments.build, "zedova")
    megapixels = width * height / 1e6
    image_mb = width * height * 3 / 2**20

    with tempfile.TemporaryDirectory(prefix="zedova-bench-") as folder:
        source = os.path.join(folder, "in.tif")
        write_tiff(source, width, height)
        params = os.path.join(folder, "parameters")
        print(f"image: {width} x {height} RGB, uncompressed TIFF, {megapixels:.1f} MP, "
              f"{image_mb:.0f} MB")

        print("\nfilter core (module mapping + host bilinear resampling, one thread):")
        core = {}
        for mode in ("around", "out", "pond"):
            best = None
            for _ in range(arguments.repeat):
                _, _, errors = run([zedova, "apply", source, os.path.join(folder, "out.tif"),
                                    "--mode", mode, "--amount", "50", "--quiet", "--timing",
                                    "--params", params])
                found = re.search(r"filter core ([0-9.]+) MP/s .*module ([0-9.]+) s, "
                                  r"host resampling ([0-9.]+) s", errors)
                if not found:
                    sys.exit(f"no timing line from zedova:\n{errors}")
                result = tuple(float(v) for v in found.groups())
                best = result if best is None or result[0] > best[0] else best
            core[mode] = best
            mark = "ok" if best[0] >= TARGET_CORE_MPS else "BELOW TARGET"
            print(f"  {mode:7s} {best[0]:6.1f} MP/s (module {megapixels / best[1]:6.1f} MP/s, "
                  f"host resampling {megapixels / best[2]:6.1f} MP/s)  target "
                  f">= {TARGET_CORE_MPS:.0f}: {mark}")

        print("\nwhole process on the file (read, filter, write):")
        whole, peak = None, None
        for _ in range(arguments.repeat):
            seconds, rss, _ = run([zedova, "apply", source, os.path.join(folder, "out.tif"),
                                   "--mode", "around", "--amount", "50", "--quiet",
                                   "--params", params])
            whole = seconds if whole is None else min(whole, seconds)
            peak = rss if peak is None else min(peak, rss)
        print(f"  zedova apply --mode around   {whole:6.2f} s  peak {peak / 1024:6.0f} MB "
              f"(image in + out {2 * image_mb:.0f} MB: x{peak / 1024 / (2 * image_mb):.2f})")

        peer = find_peer()
        if not peer:
            print("  ImageMagick convert -swirl    skipped (not installed)")
            return
        peer_time, peer_peak = None, None
        for _ in range(arguments.repeat):
            seconds, rss, _ = run([peer, "-limit", "thread", "1", source, "-swirl", "90",
                                   os.path.join(folder, "peer.tif")])
            peer_time = seconds if peer_time is None else min(peer_time, seconds)
            peer_peak = rss if peer_peak is None else min(peer_peak, rss)
        ratio = whole / peer_time
        mark = "ok" if ratio <= TARGET_WHOLE_RATIO else "ABOVE TARGET"
        print(f"  convert -limit thread 1 -swirl 90  {peer_time:6.2f} s  peak "
              f"{peer_peak / 1024:6.0f} MB")
        print(f"  ratio zedova / convert: {ratio:.2f}  target <= 0.33: {mark}")


if __name__ == "__main__":
    main()
