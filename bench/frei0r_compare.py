#!/usr/bin/env python3
"""Times ffmpeg with the frei0r filter zedova beside ffmpeg's own lenscorrection filter.

The same 1920 x 1080 clip of 200 frames (ffmpeg's testsrc2 at 25 fps, yuv420p, made by lavfi as
each run reads it) goes to rawvideo on /dev/null through:
  - source alone: making the clip and writing it, no filter;
  - floor: the conversion to RGBA alone, which any frei0r filter in ffmpeg pays;
  - zedova: the filter (build/frei0r/zedova.so through FREI0R_PATH) on the RGBA frames;
  - lenscorrection: radial distortion, bilinear (i=bilinear), on the clip's own yuv420p;
  - lenscorrection on RGBA: the same on the RGBA frames zedova gets (ffmpeg hands it gbrap);
first with every thread (ffmpeg's and the filter's own), then on one (-threads 1
-filter_threads 1 and ZEDOVA_THREADS=1). Rounds are taken in turns and the medians compared;
the targets are zedova at most 1.0 times lenscorrection with every thread and 0.7 times on one,
read against this clip.

Beside it, the same clip written once as RGBA rawvideo (in --scratch, removed after) and read
back as the input: then no conversion comes before zedova, and lenscorrection is handed gbrap
converted from it; its floor is reading the file and writing it out.

Then, through the entry points alone (ctypes, no ffmpeg), a frame's cost with one instance kept
across frames (its map kept while the values stay), with the Amount changed every frame (the
module runs for each), and with an instance made anew for each frame (the module loaded anew).
"""

import argparse
import ctypes
import os
import statistics
import shutil
import subprocess
import sys
import tempfile
import time

TARGETS = {"all threads": 1.0, "one thread": 0.7}
ZEDOVA = "frei0r=zedova:0.7|%.6f|pond|bilinear" % (5 / 19)  # Amount 40, 6 ridges
LENS = "lenscorrection=k1=-0.25:k2=0.1:i=bilinear"


def ffmpeg_time(source, graph, threads_one, env):
    """Seconds of one ffmpeg run; `source` is the input's options, "-i" and its name."""
    command = ["ffmpeg", "-nostdin", "-v", "error"]
    if threads_one:
        command += ["-threads", "1", "-filter_threads", "1", "-filter_complex_threads", "1"]
    command += source
    if graph:
        command += ["-vf", graph]
    command += ["-f", "rawvideo", "-y", "/dev/null"]
    started = time.monotonic()
    subprocess.run(command, env=env, check=True)
    return time.monotonic() - started


def entry_point_times(plugin, width, height, frames):
    """Seconds a frame: one instance kept, the same with the Amount changed every frame, and an
    instance made (and the module loaded) for each frame."""
    lib = ctypes.CDLL(plugin)
    lib.f0r_construct.restype = ctypes.c_void_p
    lib.f0r_construct.argtypes = [ctypes.c_uint, ctypes.c_uint]
    lib.f0r_destruct.argtypes = [ctypes.c_void_p]
    lib.f0r_set_param_value.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
    lib.f0r_update.argtypes = [ctypes.c_void_p, ctypes.c_double, ctypes.c_void_p,
                               ctypes.c_void_p]
    pixels = width * height
    source = (ctypes.c_uint32 * pixels)(*range(0xFF000000, 0xFF000000 + pixels))
    dest = (ctypes.c_uint32 * pixels)()
    lib.f0r_init()
    instance = lib.f0r_construct(width, height)
    lib.f0r_update(instance, 0, source, dest)
    started = time.monotonic()
    for _ in range(frames):
        lib.f0r_update(instance, 0, source, dest)
    kept = (time.monotonic() - started) / frames
    started = time.monotonic()
    for frame in range(frames):
        amount = ctypes.c_double(0.7 if frame % 2 else 0.71)  # Amount 40, then 42
        lib.f0r_set_param_value(instance, ctypes.byref(amount), 0)
        lib.f0r_update(instance, 0, source, dest)
    changed = (time.monotonic() - started) / frames
    lib.f0r_destruct(instance)
    started = time.monotonic()
    for _ in range(frames):
        instance = lib.f0r_construct(width, height)
        lib.f0r_update(instance, 0, source, dest)
        lib.f0r_destruct(instance)
    anew = (time.monotonic() - started) / frames
    lib.f0r_deinit()
    return kept, changed, anew


def compare(label, runs, rounds, plugin_dir, rated):
    """Every run of `runs` (name, input, graph) in turns, every thread then one; prints the
    medians and, when `rated`, the target's verdict."""
    for setting, one in (("all threads", False), ("one thread", True)):
        env = dict(os.environ, FREI0R_PATH=plugin_dir)
        if one:
            env["ZEDOVA_THREADS"] = "1"
        times = {name: [] for name, _, _ in runs}
        for _ in range(rounds):
            for name, source, graph in runs:
                times[name].append(ffmpeg_time(source, graph, one, env))
        median = {name: statistics.median(values) for name, values in times.items()}
        print("%s, %s (load %.1f):" % (label, setting, os.getloadavg()[0]))
        for name, _, _ in runs:
            print("  %-24s %7.3f (%.3f)" % (name, median[name], min(times[name])))
        ratio = median["zedova"] / median["lenscorrection"]
        if rated:
            target = TARGETS[setting]
            print("  zedova / lenscorrection         %.2f (target at most %.1f: %s)" %
                  (ratio, target, "met" if ratio <= target else "not met"))
        else:
            print("  zedova / lenscorrection         %.2f (not the target's clip)" % ratio)
        if "lenscorrection on RGBA" in median:
            print("  zedova / lenscorrection on RGBA %.2f" %
                  (median["zedova"] / median["lenscorrection on RGBA"]))
        print("  beyond the floor: zedova %.3f" % (median["zedova"] - median["floor"]))
        if "source alone" in median:
            print("  the conversion to RGBA %.3f, lenscorrection beyond the source %.3f" %
                  (median["floor"] - median["source alone"],
                   median["lenscorrection"] - median["source alone"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--frames", type=int, default=200)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--scratch", default=tempfile.gettempdir(),
                        help="folder for the RGBA clip (4 bytes a pixel of every frame)")
    parser.add_argument("--no-rgba-input", action="store_true",
                        help="leave out the runs that read the clip as RGBA rawvideo")
    args = parser.parse_args()

    plugin_dir = os.path.abspath(os.path.join(args.build, "frei0r"))
    if not os.path.exists(os.path.join(plugin_dir, "zedova.so")):
        sys.exit("frei0r_compare: %s/zedova.so is missing; run scripts/build first" % plugin_dir)
    clip = "testsrc2=s=%s:r=25,trim=end_frame=%d" % (args.size, args.frames)
    lavfi = ["-f", "lavfi", "-i", clip]
    print("%d frames of %s, %d rounds, medians (best) in seconds, %d CPUs" %
          (args.frames, args.size, args.rounds, os.cpu_count()))
    compare("yuv420p clip (lavfi)",
            [("source alone", lavfi, None), ("floor", lavfi, "format=rgba"),
             ("zedova", lavfi, "format=rgba," + ZEDOVA),
             ("lenscorrection", lavfi, LENS),
             ("lenscorrection on RGBA", lavfi, "format=rgba," + LENS)],
            args.rounds, plugin_dir, True)

    if not args.no_rgba_input:
        folder = tempfile.mkdtemp(prefix="frei0r_compare.", dir=args.scratch)
        try:
            path = os.path.join(folder, "clip.rgba")
            subprocess.run(["ffmpeg", "-nostdin", "-v", "error"] + lavfi +
                           ["-pix_fmt", "rgba", "-f", "rawvideo", "-y", path], check=True)
            rgba = ["-f", "rawvideo", "-pix_fmt", "rgba", "-s", args.size, "-r", "25", "-i", path]
            compare("RGBA rawvideo clip (file)",
                    [("floor", rgba, None), ("zedova", rgba, ZEDOVA),
                     ("lenscorrection", rgba, LENS)],
                    args.rounds, plugin_dir, False)
        finally:
            shutil.rmtree(folder)

    width, height = (int(side) for side in args.size.split("x"))
    plugin = os.path.join(plugin_dir, "zedova.so")
    for size, frames in (((width, height), 50), ((160, 120), 500)):
        kept, changed, anew = entry_point_times(plugin, size[0], size[1], frames)
        print("entry points, %dx%d: %.3f ms a frame with the instance kept, %.3f ms with the "
              "Amount changed every frame, %.3f ms made anew" %
              (size[0], size[1], kept * 1e3, changed * 1e3, anew * 1e3))


if __name__ == "__main__":
    main()
