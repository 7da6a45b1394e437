#!/usr/bin/python3
"""Times whole `zedova apply` runs beside all-thread peers and zedova's own decode + encode.

Side by side in one run (each repeat runs every program once, in turn, so that a change of load
falls on all of them), on a photo-like RGB picture written as an uncompressed TIFF at each size:
  - zedova apply (all threads, and --threads 1), in each mode, bilinear;
  - vips_ripple (bench/peers/vips_ripple.c): a ripple map of the same kind built lazily from
    vips_xyz and arithmetic, resampled by vips_mapim on libvips' threads;
  - opencv_ripple (bench/peers/opencv_ripple.cpp): the same map built on OpenCV's threads, then
    cv::remap;
  - image_copy (build/bench/image_copy): zedova's own reading and writing of the file, no filter.
The peers are compiled here into BUILD/bench/peers/ when pkg-config finds their libraries, and
skipped otherwise. Reports the median and the best wall time of each, zedova's ratio to each
(of the medians, and of the bests beside), and the peak resident memory (the children's maximum
RSS). Then PNG -> PNG and JPEG -> JPEG whole runs (with
the same picture converted by image_copy) against image_copy, with the output sizes; PNG also
with --png-level 6, the writer's earlier settings. --baseline BUILD adds an earlier build's
zedova to every table (the targets: --threads 1 no slower, peak memory no higher, PNG -> PNG at
most 0.7 x its time).

Beside the bare input, the same pixels tagged as real files are (Orientation, WhitePoint and
PrimaryChromaticities, an EXIF directory, an ICC profile) through zedova apply and image_copy.

Targets at 24 MP TIFF: zedova at most 0.5 x vips_ripple and 1.3 x image_copy; a tagged input at
most 1.05 x the bare one's time.
Needs numpy (Debian's python3-numpy). The load average is printed beside each table.
"""

import argparse
import statistics
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

from tiff_file import real_file_tags, write_tiff

SIZES = {1: (1200, 800), 24: (6000, 4000), 96: (12000, 8000)}
MODES = {"around": 0, "out": 1, "pond": 2}
AMOUNT, RIDGES = 50, 5
TARGET_VIPS, TARGET_COPY = 0.5, 1.3
TARGET_TAGGED = 1.05  # a tagged input's run against the bare one's


def photo_rows(width, first, count, seed=7):
    """Rows first .. first+count-1 of a photo-like picture: smooth light, hard edges, noise."""
    y, x = np.mgrid[first:first + count, 0:width].astype(np.float32)
    scale = width / 6000
    rng = np.random.default_rng(seed + first)
    planes = []
    for plane, (fx, fy, phase) in enumerate(((1 / 900, 1 / 1300, 0.3), (1 / 1500, 1 / 700, 1.9),
                                             (1 / 600, 1 / 2100, 4.1))):
        light = 110 + 60 * np.sin((x * fx + y * fy) / scale + phase)
        light += 25 * np.sin((x / 97 - y / 131) / scale + plane)
        blocks = ((x // (700 * scale) + y // (500 * scale)) % 2) * 40 - 20
        texture = 12 * np.sin(x / (5.3 * scale) + plane) * np.sin(y / (7.1 * scale))
        planes.append(light + blocks + texture + rng.normal(0, 2.5, x.shape).astype(np.float32))
    return np.clip(np.stack(planes, -1), 0, 255).astype(np.uint8)


def write_photo_tiff(path, width, height, tags=()):
    """An uncompressed interleaved 8-bit RGB TIFF in one strip, written in bands of rows, with
    `tags` besides the image's own (real_file_tags() for one tagged as real files are)."""
    bands = (photo_rows(width, first, min(500, height - first)).tobytes()
             for first in range(0, height, 500))
    write_tiff(path, width, height, 3, 8, bands, tags)


def build_peers(here, build):
    """The peers' programs, compiled when their libraries are present: {name: path}."""
    folder = os.path.join(build, "bench", "peers")
    os.makedirs(folder, exist_ok=True)
    recipes = {
        "vips_ripple": ("vips", ["cc", "-std=c11", "-O2", "-D_GNU_SOURCE"], "vips_ripple.c"),
        "opencv_ripple": ("opencv4", ["c++", "-std=c++17", "-O2"], "opencv_ripple.cpp"),
    }
    peers = {}
    for name, (package, compiler, source) in recipes.items():
        if subprocess.run(["pkg-config", "--exists", package]).returncode != 0:
            print(f"{name}: skipped ({package} not found by pkg-config)")
            continue
        source_path = os.path.join(here, "peers", source)
        program = os.path.join(folder, name)
        if (not os.path.exists(program) or
                os.path.getmtime(program) < os.path.getmtime(source_path)):
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", package],
                                   capture_output=True, text=True, check=True).stdout.split()
            subprocess.run(compiler + [source_path, "-o", program] + flags + ["-lm"], check=True)
        peers[name] = program
    return peers


def run(command):
    """Wall seconds and peak resident KB of one process.

    The peak comes from /usr/bin/time, whose child starts small: the maximum resident size a
    child of this script reports would include the script's own pages from before the exec."""
    with tempfile.NamedTemporaryFile("r") as peak_file:
        started = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file.name] + command,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - started
        if done.returncode != 0:
            sys.exit(f"failed: {' '.join(command)}\n{done.stderr.decode(errors='replace')}")
        return seconds, int(peak_file.read().split()[-1])


def side_by_side(programs, repeat):
    """{name: (median seconds, best seconds, lowest peak KB)}, every program run once per
    round. The targets are judged on the medians: on a shared machine the best of a few rounds
    moves by a tenth of the ratio from one run of this script to the next."""
    times = {name: [] for name in programs}
    peaks = {name: float("inf") for name in programs}
    for _ in range(repeat):
        for name, command in programs.items():
            seconds, peak = run(command)
            times[name].append(seconds)
            peaks[name] = min(peaks[name], peak)
    return {name: (statistics.median(times[name]), min(times[name]), peaks[name])
            for name in programs}


def load():
    return "load %.1f" % os.getloadavg()[0]


def print_table(title, results, reference, image_mb):
    print(f"\n{title}  ({load()}, {os.cpu_count()} CPUs)")
    zedova_median, zedova_best = results[reference][:2]
    for name, (median, best, peak) in results.items():
        ratio = "" if name == reference else \
            f"  zedova / this {zedova_median / median:5.2f} (bests {zedova_best / best:4.2f})"
        print(f"  {name:28s} {median:7.3f} s (best {best:6.3f})  peak {peak / 1024:6.0f} MB "
              f"(x{peak / 1024 / image_mb:4.2f} image){ratio}")


def compare_tiff(tools, peers, folder, megapixels, modes, repeat):
    width, height = SIZES[megapixels]
    source = os.path.join(folder, f"in{megapixels}.tif")
    write_photo_tiff(source, width, height)
    tagged = os.path.join(folder, f"tagged{megapixels}.tif")
    write_photo_tiff(tagged, width, height, real_file_tags())
    image_mb = width * height * 3 / 2**20
    params = os.path.join(folder, "parameters")
    out = os.path.join(folder, "out.tif")
    for mode in modes:
        programs = {}
        for threads in ("all", "1"):
            programs[f"zedova apply --threads {threads}"] = [
                tools["zedova"], "apply", source, out, "--mode", mode, "--amount", str(AMOUNT),
                "--ridges", str(RIDGES), "--quiet", "--params", params] + (
                    ["--threads", threads] if threads != "all" else [])
        if "baseline" in tools:
            programs["baseline zedova apply"] = [tools["baseline"]] + programs[
                "zedova apply --threads 1"][1:-2]
        for name, program in peers.items():
            programs[name] = [program, source, out, str(MODES[mode]), str(AMOUNT), str(RIDGES)]
        programs["image_copy (decode + encode)"] = [tools["image_copy"], source, out]
        # The same pixels as real files carry them: orientation, colorimetry, EXIF, ICC.
        programs["zedova apply, tagged input"] = [
            tagged if part == source else part for part in programs["zedova apply --threads all"]]
        programs["image_copy, tagged input"] = [tools["image_copy"], tagged, out]
        results = side_by_side(programs, repeat)
        print_table(f"{width} x {height} ({megapixels} MP) TIFF -> TIFF, mode {mode}, "
                    f"medians of {repeat}", results, "zedova apply --threads all", image_mb)
        zedova = results["zedova apply --threads all"][0]
        if megapixels >= 24:
            if "vips_ripple" in results:
                ratio = zedova / results["vips_ripple"][0]
                print(f"  target zedova / vips_ripple <= {TARGET_VIPS}: {ratio:.2f} "
                      f"{'ok' if ratio <= TARGET_VIPS else 'ABOVE TARGET'}")
            ratio = zedova / results["image_copy (decode + encode)"][0]
            print(f"  target zedova / image_copy <= {TARGET_COPY}: {ratio:.2f} "
                  f"{'ok' if ratio <= TARGET_COPY else 'ABOVE TARGET'}")
        for name, bare in (("zedova apply, tagged input", "zedova apply --threads all"),
                           ("image_copy, tagged input", "image_copy (decode + encode)")):
            ratio = results[name][0] / results[bare][0]
            print(f"  target {name} / bare <= {TARGET_TAGGED}: {ratio:.3f} "
                  f"{'ok' if ratio <= TARGET_TAGGED else 'ABOVE TARGET'}")


def compare_codecs(tools, folder, megapixels, repeat):
    width, height = SIZES[megapixels]
    tiff = os.path.join(folder, f"in{megapixels}.tif")
    if not os.path.exists(tiff):
        write_photo_tiff(tiff, width, height)
    image_mb = width * height * 3 / 2**20
    params = os.path.join(folder, "parameters")
    for extension in ("png", "jpg"):
        source = os.path.join(folder, f"in{megapixels}.{extension}")
        run([tools["image_copy"], tiff, source])
        out = os.path.join(folder, f"out.{extension}")
        copy = os.path.join(folder, f"copy.{extension}")
        programs = {
            "zedova apply --threads all": [tools["zedova"], "apply", source, out, "--mode",
                                           "around", "--amount", str(AMOUNT), "--quiet",
                                           "--params", params],
            "zedova apply --threads 1": [tools["zedova"], "apply", source, out, "--mode",
                                         "around", "--amount", str(AMOUNT), "--quiet",
                                         "--params", params, "--threads", "1"],
            "image_copy (decode + encode)": [tools["image_copy"], source, copy],
        }
        if "baseline" in tools:
            programs["baseline zedova apply"] = [tools["baseline"]] + programs[
                "zedova apply --threads 1"][1:-2]
        if extension == "png":
            # zlib's level 6 with libpng's filters: the PNG writer's settings before Z_RLE.
            level6 = os.path.join(folder, "out6.png")
            programs["zedova apply --png-level 6"] = [
                level6 if part == out else part
                for part in programs["zedova apply --threads all"]] + ["--png-level", "6"]
        results = side_by_side(programs, repeat)
        run(programs["zedova apply --threads all"])  # the output measured is its own
        sizes = f"input {os.path.getsize(source) / 2**20:.2f} MB, zedova's output " \
                f"{os.path.getsize(out) / 2**20:.2f} MB"
        if extension == "png":
            sizes += f", at --png-level 6 {os.path.getsize(level6) / 2**20:.2f} MB"
        print_table(f"{width} x {height} ({megapixels} MP) {extension.upper()} -> "
                    f"{extension.upper()}, mode around, medians of {repeat} ({sizes})", results,
                    "zedova apply --threads all", image_mb)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--sizes", default="1,24,96", help="megapixels: any of 1, 24, 96")
    parser.add_argument("--modes", default="around,out,pond")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--codec-size", type=int, default=24,
                        help="megapixels of the PNG and JPEG runs (0: none)")
    parser.add_argument("--baseline", help="the build folder of an earlier zedova, timed "
                        "beside this one (its own options only: no --threads)")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    tools = {"zedova": os.path.join(build, "zedova"),
             "image_copy": os.path.join(build, "bench", "image_copy")}
    if arguments.baseline:
        tools["baseline"] = os.path.join(os.path.abspath(arguments.baseline), "zedova")
    for path in tools.values():
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: run scripts/build first")
    peers = build_peers(here, build)
    modes = arguments.modes.split(",")
    with tempfile.TemporaryDirectory(prefix="zedova-peers-") as folder:
        for megapixels in (int(v) for v in arguments.sizes.split(",")):
            compare_tiff(tools, peers, folder, megapixels, modes, arguments.repeat)
        if arguments.codec_size:
            compare_codecs(tools, folder, arguments.codec_size, arguments.repeat)


if __name__ == "__main__":
    main()
