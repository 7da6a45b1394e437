#!/usr/bin/env python3
"""Times ffmpeg with the frei0r filter zedova beside ffmpeg's own lenscorrection filter.

The same 1920 x 1080 clip of 200 frames (ffmpeg's testsrc2 at 25 fps, yuv420p, made by lavfi as
each run reads it) goes to rawvideo on /dev/null through:
  - floor: the conversion to RGBA alone, which any frei0r filter in ffmpeg pays;
  - zedova: the filter (build/frei0r/zedova.so through FREI0R_PATH) on the RGBA frames;
  - lenscorrection: radial distortion, bilinear (i=bilinear), on the clip's own yuv420p;
  - lenscorrection on RGBA: the same on the RGBA frames zedova gets (ffmpeg hands it gbrap);
first with every thread (ffmpeg's and the filter's own), then on one (-threads 1
-filter_threads 1 and ZEDOVA_THREADS=1). Rounds are taken in turns and the medians compared;
the targets are zedova at most 1.0 times lenscorrection with every thread and 0.7 times on one.

Then, through the entry points alone (ctypes, no ffmpeg), a frame's cost with one instance kept
across frames against an instance made anew for each frame, which loads the module anew: what
keeping the module between frames saves. (The module remakes its tables and coordinate map in
every run; `zedova apply --timing` shows that share as "module".)
"""

import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import time

TARGETS = {"all threads": 1.0, "one thread": 0.7}
ZEDOVA = "frei0r=zedova:0.7|%.6f|pond|bilinear" % (5 / 19)  # Amount 40, 6 ridges
LENS = "lenscorrection=k1=-0.25:k2=0.1:i=bilinear"


def ffmpeg_time(source, graph, threads_one, env):
    command = ["ffmpeg", "-nostdin", "-v", "error"]
    if threads_one:
        command += ["-threads", "1", "-filter_threads", "1", "-filter_complex_threads", "1"]
    command += ["-f", "lavfi", "-i", source]
    if graph:
        command += ["-vf", graph]
    command += ["-f", "rawvideo", "-y", "/dev/null"]
    started = time.monotonic()
    subprocess.run(command, env=env, check=True)
    return time.monotonic() - started


def entry_point_times(plugin, width, height, frames):
    """Seconds a frame: one instance kept, and one made (and the module loaded) for each frame."""
    lib = ctypes.CDLL(plugin)
    lib.f0r_construct.restype = ctypes.c_void_p
    lib.f0r_construct.argtypes = [ctypes.c_uint, ctypes.c_uint]
    lib.f0r_destruct.argtypes = [ctypes.c_void_p]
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
    lib.f0r_destruct(instance)
    started = time.monotonic()
    for _ in range(frames):
        instance = lib.f0r_construct(width, height)
        lib.f0r_update(instance, 0, source, dest)
        lib.f0r_destruct(instance)
    anew = (time.monotonic() - started) / frames
    lib.f0r_deinit()
    return kept, anew


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--frames", type=int, default=200)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    plugin_dir = os.path.abspath(os.path.join(args.build, "frei0r"))
    if not os.path.exists(os.path.join(plugin_dir, "zedova.so")):
        sys.exit("frei0r_compare: %s/zedova.so is missing; run scripts/build first" % plugin_dir)
    source = "testsrc2=s=%s:r=25,trim=end_frame=%d" % (args.size, args.frames)
    runs = [("floor", "format=rgba"), ("zedova", "format=rgba," + ZEDOVA),
            ("lenscorrection", LENS), ("lenscorrection on RGBA", "format=rgba," + LENS)]
    print("%d frames of %s, %d rounds, medians (best) in seconds" %
          (args.frames, args.size, args.rounds))
    for setting, one in (("all threads", False), ("one thread", True)):
        env = dict(os.environ, FREI0R_PATH=plugin_dir)
        if one:
            env["ZEDOVA_THREADS"] = "1"
        times = {name: [] for name, _ in runs}
        for _ in range(args.rounds):
            for name, graph in runs:
                times[name].append(ffmpeg_time(source, graph, one, env))
        median = {name: statistics.median(values) for name, values in times.items()}
        print("%s:" % setting)
        for name, _ in runs:
            print("  %-24s %7.3f (%.3f)" % (name, median[name], min(times[name])))
        ratio = median["zedova"] / median["lenscorrection"]
        target = TARGETS[setting]
        print("  zedova / lenscorrection         %.2f (target at most %.1f: %s)" %
              (ratio, target, "met" if ratio <= target else "not met"))
        print("  zedova / lenscorrection on RGBA %.2f" %
              (median["zedova"] / median["lenscorrection on RGBA"]))
        print("  beyond the floor: zedova %.3f, lenscorrection on RGBA %.3f" %
              (median["zedova"] - median["floor"],
               median["lenscorrection on RGBA"] - median["floor"]))

    width, height = (int(side) for side in args.size.split("x"))
    plugin = os.path.join(plugin_dir, "zedova.so")
    kept, anew = entry_point_times(plugin, width, height, 50)
    print("entry points, %s: %.2f ms a frame with the instance kept, %.2f ms made anew" %
          (args.size, kept * 1e3, anew * 1e3))
    kept, anew = entry_point_times(plugin, 160, 120, 500)
    print("entry points, 160x120: %.3f ms a frame with the instance kept, %.3f ms made anew" %
          (kept * 1e3, anew * 1e3))


if __name__ == "__main__":
    main()
