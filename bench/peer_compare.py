#!/usr/bin/python3
"""Times whole `zedova apply` runs beside all-thread peers and zedova's own decode + encode.

Side by side in one run (each repeat runs every program once, in turn, so that a change of load
falls on all of them), on a photo-like RGB picture written as an uncompressed TIFF at each size,
bare and tagged as real files are (Orientation, WhitePoint and PrimaryChromaticities, an EXIF
directory and an ICC profile: real_file_tags() in bench/tiff_file.py), both in the same rounds:
  - zedova apply (all threads, and --threads 1), in each mode, bilinear;
  - ripple_vips: a concentric ripple map made lazily, region by region, in a generate function on
    libvips' threads and resampled by vips_mapim, streaming (VIPS_CONCURRENCY=1 for one thread);
  - ripple_opencv: the same kind of map made on OpenCV's threads, then cv::remap;
  - image_copy (build/bench/image_copy): zedova's own reading and writing of the file, no filter.
The peers are the shared ones (`--peers`, by default the folder `shared/peers` beside the
checkout or above it), compiled here into BUILD/bench/peers/ when pkg-config finds their
libraries, and skipped otherwise; their sources stay where they are. Reports the median and the
best wall time of each, the median CPU time (user + system, the children's), zedova's ratio to
each (of the medians, and of the bests beside), and the peak resident memory (the children's
maximum RSS). Then PNG -> PNG and JPEG -> JPEG whole runs (with the same picture converted by
image_copy) against the peers and image_copy, with the output sizes; PNG also with --png-level
6. --baseline BUILD adds an earlier build's zedova to every table; --cores N runs everything on
the first N CPUs (taskset), where "all threads" means all of those.

Targets at 24 MP TIFF: zedova at most 0.4 x ripple_vips at all threads and 0.3 x at one thread,
tagged or bare, and 1.3 x image_copy; a tagged input at most 1.05 x the bare one's time.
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
MODES = ("around", "out", "pond")
AMOUNT, RIDGES = 50, 5
TARGET_VIPS, TARGET_VIPS_ONE, TARGET_COPY = 0.4, 0.3, 1.3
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


def write_photo_tiff(path, width, height, tagged=False):
    """An uncompressed interleaved 8-bit RGB TIFF in one strip, written in bands of rows; with
    `tagged`, the tags of a real file besides the image's own (real_file_tags())."""
    bands = (photo_rows(width, first, min(500, height - first)).tobytes()
             for first in range(0, height, 500))
    write_tiff(path, width, height, 3, 8, bands, real_file_tags() if tagged else ())


def default_peers(here):
    """The shared peers' folder: `shared/peers` beside the checkout, or beside a folder above it
    (a worktree kept inside another folder)."""
    folder = os.path.dirname(here)
    while True:
        candidate = os.path.join(os.path.dirname(folder), "shared", "peers")
        if os.path.isdir(candidate) or os.path.dirname(folder) == folder:
            return candidate
        folder = os.path.dirname(folder)


def build_peers(peers_folder, build):
    """The peers' programs, compiled from `peers_folder` when their libraries are present:
    {name: path}."""
    folder = os.path.join(build, "bench", "peers")
    os.makedirs(folder, exist_ok=True)
    recipes = {
        "ripple_vips": ("vips", ["cc", "-std=c11", "-O2", "-D_GNU_SOURCE"], "ripple_vips.c"),
        "ripple_opencv": ("opencv4", ["c++", "-std=c++17", "-O2"], "ripple_opencv.cpp"),
    }
    peers = {}
    for name, (package, compiler, source) in recipes.items():
        source_path = os.path.join(peers_folder, source)
        if not os.path.exists(source_path):
            print(f"{name}: skipped ({source_path} not found; give --peers)")
            continue
        if subprocess.run(["pkg-config", "--exists", package]).returncode != 0:
            print(f"{name}: skipped ({package} not found by pkg-config)")
            continue
        program = os.path.join(folder, name)
        if (not os.path.exists(program) or
                os.path.getmtime(program) < os.path.getmtime(source_path)):
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", package],
                                   capture_output=True, text=True, check=True).stdout.split()
            subprocess.run(compiler + [source_path, "-o", program] + flags + ["-lm"], check=True)
        peers[name] = program
    return peers


def peer_command(name, program, source, out, mode, threads):
    """The command line and the environment of a peer's run on `threads` ("all" or a count)."""
    environment = dict(os.environ)
    if name == "ripple_vips":
        if threads != "all":
            environment["VIPS_CONCURRENCY"] = threads
        return [program, source, out, mode, "bilinear"], environment
    count = [] if threads == "all" else [threads]
    return [program, source, out, mode, "bilinear"] + count, environment


class Pinned:
    """The CPUs every run is held to: a `taskset -c` prefix, or nothing."""
    prefix = []


def run(command, environment=None):
    """Wall seconds, CPU seconds (user + system), peak resident KB and context switches
    (voluntary and not) of one process.

    The peak comes from /usr/bin/time, whose child starts small: the maximum resident size a
    child of this script reports would include the script's own pages from before the exec. The
    CPU time is the rusage of /usr/bin/time, which counts the child it waited for."""
    with tempfile.NamedTemporaryFile("r") as peak_file:
        started = time.perf_counter()
        child = subprocess.Popen(Pinned.prefix + ["/usr/bin/time", "-f", "%M", "-o",
                                                  peak_file.name] + command,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 env=environment)
        errors = child.stderr.read()
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        seconds = time.perf_counter() - started
        if child.returncode != 0:
            sys.exit(f"failed: {' '.join(command)}\n{errors.decode(errors='replace')}")
        return (seconds, usage.ru_utime + usage.ru_stime, int(peak_file.read().split()[-1]),
                usage.ru_nvcsw + usage.ru_nivcsw)


def side_by_side(programs, repeat):
    """{name: (median seconds, best seconds, median CPU seconds, lowest peak KB, median context
    switches)}, every program run once per round. `programs` maps a name to a command, or to (command, environment). The
    targets are judged on the medians: on a shared machine the best of a few rounds moves by a
    tenth of the ratio from one run of this script to the next."""
    times = {name: [] for name in programs}
    cpus = {name: [] for name in programs}
    switches = {name: [] for name in programs}
    peaks = {name: float("inf") for name in programs}
    for _ in range(repeat):
        for name, program in programs.items():
            command, environment = program if isinstance(program, tuple) else (program, None)
            seconds, cpu, peak, switched = run(command, environment)
            times[name].append(seconds)
            cpus[name].append(cpu)
            switches[name].append(switched)
            peaks[name] = min(peaks[name], peak)
    return {name: (statistics.median(times[name]), min(times[name]),
                   statistics.median(cpus[name]), peaks[name], statistics.median(switches[name]))
            for name in programs}


def load():
    return "load %.1f" % os.getloadavg()[0]


def print_table(title, results, reference, image_mb):
    print(f"\n{title}  ({load()}, {len(os.sched_getaffinity(0))} CPUs"
          f"{', pinned: ' + Pinned.prefix[-1] if Pinned.prefix else ''})")
    zedova_median, zedova_best = results[reference][:2]
    for name, (median, best, cpu, peak, _) in results.items():
        ratio = "" if name == reference else \
            f"  zedova / this {zedova_median / median:5.2f} (bests {zedova_best / best:4.2f})"
        print(f"  {name:40s} {median:7.3f} s (best {best:6.3f}, CPU {cpu:6.3f})  peak "
              f"{peak / 1024:6.0f} MB (x{peak / 1024 / image_mb:4.2f} image){ratio}")


def target(name, ratio, limit):
    print(f"  target {name} <= {limit}: {ratio:.2f} {'ok' if ratio <= limit else 'ABOVE TARGET'}")


def compare_tiff(tools, peers, folder, megapixels, modes, repeat):
    width, height = SIZES[megapixels]
    image_mb = width * height * 3 / 2**20
    params = os.path.join(folder, "parameters")
    out = os.path.join(folder, "out.tif")
    sources = {}
    for kind in ("bare", "tagged"):
        sources[kind] = os.path.join(folder, f"in{megapixels}-{kind}.tif")
        write_photo_tiff(sources[kind], width, height, kind == "tagged")
    for mode in modes:
        programs = {}
        for kind, source in sources.items():
            on = "" if kind == "bare" else ", tagged"
            for threads in ("all", "1"):
                programs[f"zedova apply --threads {threads}{on}"] = [
                    tools["zedova"], "apply", source, out, "--mode", mode, "--amount",
                    str(AMOUNT), "--ridges", str(RIDGES), "--quiet", "--params", params] + (
                        ["--threads", threads] if threads != "all" else [])
                if "baseline" in tools:
                    programs[f"baseline --threads {threads}{on}"] = [tools["baseline"]] + \
                        programs[f"zedova apply --threads {threads}{on}"][1:]
            for name, program in peers.items():
                for threads in ("all", "1"):
                    programs[f"{name} ({threads} threads){on}"] = peer_command(
                        name, program, source, out, mode, threads)
            programs[f"image_copy (decode + encode){on}"] = [tools["image_copy"], source, out]
        results = side_by_side(programs, repeat)
        print_table(f"{width} x {height} ({megapixels} MP) TIFF -> TIFF, bare and tagged, mode "
                    f"{mode}, medians of {repeat}", results, "zedova apply --threads all",
                    image_mb)
        for on in ("", ", tagged"):
            zedova, zedova_one = (results[f"zedova apply --threads {t}{on}"][0]
                                  for t in ("all", "1"))
            if megapixels >= 24:
                if f"ripple_vips (all threads){on}" in results:
                    target(f"zedova / ripple_vips{on}",
                           zedova / results[f"ripple_vips (all threads){on}"][0], TARGET_VIPS)
                    target(f"zedova / ripple_vips, one thread each{on}",
                           zedova_one / results[f"ripple_vips (1 threads){on}"][0],
                           TARGET_VIPS_ONE)
                target(f"zedova / image_copy{on}",
                       zedova / results[f"image_copy (decode + encode){on}"][0], TARGET_COPY)
        for name in ("zedova apply --threads all", "zedova apply --threads 1",
                     "image_copy (decode + encode)"):
            target(f"{name}, tagged / bare",
                   results[f"{name}, tagged"][0] / results[name][0], TARGET_TAGGED)


def compare_codecs(tools, peers, folder, megapixels, repeat):
    width, height = SIZES[megapixels]
    tiff = os.path.join(folder, f"in{megapixels}-bare.tif")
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
                "zedova apply --threads all"][1:]
        for name, program in peers.items():
            programs[f"{name} (all threads)"] = peer_command(
                name, program, source, os.path.join(folder, f"peer.{extension}"), "around", "all")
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
    parser.add_argument("--peers", default=default_peers(here),
                        help="the folder of ripple_vips.c and ripple_opencv.cpp")
    parser.add_argument("--sizes", default="1,24,96", help="megapixels: any of 1, 24, 96")
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--codec-size", type=int, default=24,
                        help="megapixels of the PNG and JPEG runs (0: none)")
    parser.add_argument("--cores", type=int, help="run everything on the first N CPUs")
    parser.add_argument("--baseline", help="the build folder of an earlier zedova, timed "
                        "beside this one")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    tools = {"zedova": os.path.join(build, "zedova"),
             "image_copy": os.path.join(build, "bench", "image_copy")}
    if arguments.baseline:
        tools["baseline"] = os.path.join(os.path.abspath(arguments.baseline), "zedova")
    for path in tools.values():
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: run scripts/build first")
    if arguments.cores:
        Pinned.prefix = ["taskset", "-c", f"0-{arguments.cores - 1}"]
    peers = build_peers(arguments.peers, build)
    modes = arguments.modes.split(",")
    with tempfile.TemporaryDirectory(prefix="zedova-peers-") as folder:
        for megapixels in (int(v) for v in arguments.sizes.split(",")):
            compare_tiff(tools, peers, folder, megapixels, modes, arguments.repeat)
        if arguments.codec_size:
            compare_codecs(tools, peers, folder, arguments.codec_size, arguments.repeat)


if __name__ == "__main__":
    main()
