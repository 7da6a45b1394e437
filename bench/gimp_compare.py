#!/usr/bin/env python3
"""Times the GIMP plug-in on a large RGB layer beside `zedova apply` on the same image as TIFF.

Both filter the same uncompressed 8-bit RGB TIFF (6000 x 4000 by default, 24 MP) with the same
values, --repeat rounds each:
  - `zedova apply IN.tif OUT.tif --timing`, the whole process (reading, filtering, writing), and
    the filter step it reports;
  - one `plug-in-zedova` call from Script-Fu on the image loaded into GIMP (gimp-console, a
    scratch profile with the plug-in installed by scripts/install-gimp-plugin), timed in
    Script-Fu around the call: the plug-in's start, the layer's pixels to the plug-in and back,
    the filter, the shadow merge and its undo step;
  - GIMP's floor, the same call of build/bench/zedova-gimp-floor (put in the scratch profile
    only): the plug-in's start, the pixels out and the same pixels back through the shadow as
    the plug-in moves them, the merge and its undo step, no filter; and the same round trip
    through one gegl_buffer_get and one gegl_buffer_set.
Prints them and their ratios, on the best runs and on the medians (the calls are taken in turns
in one GIMP, so a busy spell weighs on each alike); the targets are the plug-in at most 1.15 times
GIMP's floor (which libgimp 2.10's wire sets: no plug-in goes below it) and, from before that floor
was known, at most 1.5 times apply.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from filter_compare import write_tiff  # noqa: E402

TARGET_RATIO = 1.5
FLOOR_RATIO = 1.15
VALUES = {"mode": 2, "amount": 40, "ridges": 6}
MODE_NAMES = ["around", "out", "pond"]
SYSTEM_PLUG_INS = "/usr/lib/gimp/2.0/plug-ins"
SYSTEM_SCRIPTS = "/usr/share/gimp/2.0/scripts"


def make_profile(folder, build, source):
    """A GIMP profile whose plug-ins are Script-Fu, the TIFF plug-in, zedova-gimp and the floor."""
    profile = os.path.join(folder, "profile")
    scripts = os.path.join(folder, "scripts")
    for sub in ("plug-ins", "brushes", "gradients", "patterns", "palettes"):
        os.makedirs(os.path.join(profile, sub), exist_ok=True)
    os.makedirs(scripts, exist_ok=True)
    for plug_in in ("script-fu", "file-tiff"):
        os.symlink(os.path.join(SYSTEM_PLUG_INS, plug_in),
                   os.path.join(profile, "plug-ins", plug_in))
    for init in ("script-fu.init", "script-fu-compat.init", "plug-in-compat.init"):
        os.symlink(os.path.join(SYSTEM_SCRIPTS, init), os.path.join(scripts, init))
    with open(os.path.join(profile, "gimprc"), "w") as rc:
        rc.write('(plug-in-path "${gimp_dir}/plug-ins")\n')
        rc.write('(script-fu-path "%s")\n' % scripts)
    env = dict(os.environ, GIMP2_DIRECTORY=profile)
    subprocess.run([os.path.join(source, "scripts", "install-gimp-plugin"), build], env=env,
                   check=True, stdout=subprocess.DEVNULL)
    floor = os.path.join(profile, "plug-ins", "zedova-gimp-floor")
    os.makedirs(floor)
    shutil.copy(os.path.join(build, "bench", "zedova-gimp-floor"), floor)
    return env


# The timed calls, in Script-Fu with `image` and `drawable` bound.
CALLS = {
    "plug-in": "plug-in-zedova RUN-NONINTERACTIVE image drawable %d %d %d 1"
               % (VALUES["mode"], VALUES["amount"], VALUES["ridges"]),
    "floor": "plug-in-zedova-floor RUN-NONINTERACTIVE image drawable",
    "floor-gegl": "plug-in-zedova-floor-gegl RUN-NONINTERACTIVE image drawable",
}


def time_calls(env, tiff, repeat, profile=None):
    """Seconds of each call of CALLS, `repeat` rounds of them in one GIMP, measured in Script-Fu
    around the call; the undo step each call makes is freed after it. `profile`, an ICC file, is
    assigned to the image first (its bytes kept)."""
    command = ["gimp-console-2.10", "-i", "-d", "-f",
               "-b", '(gimp-file-load RUN-NONINTERACTIVE "%s" "%s")' % (tiff, tiff)]
    if profile:
        command += ["-b", "(gimp-image-set-color-profile-from-file"
                    " (vector-ref (cadr (gimp-image-list)) 0) \"file://%s\")"
                    % os.path.abspath(profile)]
    for _ in range(repeat):
        for name, call in CALLS.items():
            command += ["-b", "(let* ((image (vector-ref (cadr (gimp-image-list)) 0))"
                        " (drawable (car (gimp-image-get-active-drawable image)))"
                        " (start (gettimeofday)))"
                        " (%s)"
                        " (let ((end (gettimeofday)))"
                        "  (gimp-message (string-append \"%s seconds \""
                        "   (number->string (+ (- (car end) (car start))"
                        "    (/ (- (cadr end) (cadr start)) 1000000.0))))))"
                        # Untimed: the undo step freed, so that every call finds GIMP's memory
                        # as the first did (a step holds the layer's old tiles).
                        " (gimp-image-undo-disable image) (gimp-image-undo-enable image))"
                        % (call, name)]
    command += ["-b", "(gimp-quit 0)"]
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=1800)
    seconds = {}
    for name in CALLS:
        seconds[name] = [float(v) for v in re.findall(r"\b%s seconds ([0-9.]+)" % name,
                                                      result.stdout + result.stderr)]
        if len(seconds[name]) != repeat:
            sys.exit("gimp_compare: the %s runs did not all report:\n" % name + result.stdout +
                     result.stderr)
    return seconds


def time_apply(zedova, tiff, out, repeat, env):
    """The best whole run and the best filter step of `--timing`, in seconds."""
    best = step = None
    for _ in range(repeat):
        started = time.perf_counter()
        result = subprocess.run([zedova, "apply", tiff, out, "--mode", MODE_NAMES[VALUES["mode"]],
                                 "--amount", str(VALUES["amount"]), "--ridges",
                                 str(VALUES["ridges"]), "--quiet", "--timing"],
                                env=env, check=True, stderr=subprocess.PIPE, text=True)
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
        found = re.search(r"whole filter step ([0-9.]+) s", result.stderr)
        if found:
            step = float(found.group(1)) if step is None else min(step, float(found.group(1)))
    return best, step


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--size", default="6000x4000")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--profile", help="an ICC profile to assign to the image in GIMP")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    width, height = (int(v) for v in args.size.split("x"))

    with tempfile.TemporaryDirectory(prefix="zedova-gimp-bench-") as folder:
        tiff = os.path.join(folder, "in.tif")
        write_tiff(tiff, width, height)
        env = make_profile(folder, build, os.path.join(here, ".."))
        apply_env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
        apply_best, apply_step = time_apply(os.path.join(build, "zedova"), tiff,
                                            os.path.join(folder, "out.tif"), args.repeat,
                                            apply_env)
        seconds = time_calls(env, tiff, args.repeat, args.profile)
        best = {name: min(runs) for name, runs in seconds.items()}
        median = {name: statistics.median(runs) for name, runs in seconds.items()}
        megapixels = width * height / 1e6
        ratio = best["plug-in"] / apply_best

        def runs(name):
            return ", ".join("%.2f" % s for s in seconds[name])

        print("%d x %d (%.1f MP), mode %d, amount %d, ridges %d, bilinear; %d rounds%s"
              % (width, height, megapixels, VALUES["mode"], VALUES["amount"], VALUES["ridges"],
                 args.repeat, "; profile " + args.profile if args.profile else ""))
        print("zedova apply (TIFF in and out):   best %.2f s%s"
              % (apply_best, "" if apply_step is None else
                 " (its filter step %.2f s)" % apply_step))
        for name, label in (("floor", "GIMP's floor, no filter:       "),
                            ("floor-gegl", "  the same through GEGL buffers:"),
                            ("plug-in", "plug-in-zedova in GIMP:        ")):
            print("%s   best %.2f s, median %.2f s (runs: %s)"
                  % (label, best[name], median[name], runs(name)))
        met = True
        for kind, values in (("best", best), ("median", median)):
            over = values["plug-in"] / values["floor"]
            met = met and over <= FLOOR_RATIO
            print("plug-in / floor, %s: %.2f (target at most %.2f: %s); plug-in - floor %.3f s"
                  % (kind, over, FLOOR_RATIO, "met" if over <= FLOOR_RATIO else "NOT met",
                     values["plug-in"] - values["floor"]))
        # Each round's plug-in call against the floor's just after it: the two nearest in time.
        rounds = [p / f for p, f in zip(seconds["plug-in"], seconds["floor"])]
        print("plug-in / floor in each round: median %.2f (%s)"
              % (statistics.median(rounds), ", ".join("%.2f" % r for r in rounds)))
        if apply_step is not None:
            print("apply's filter step %.3f s" % apply_step)
        print("plug-in / apply %.2f (target at most %.1f): %s; floor / apply %.2f"
              % (ratio, TARGET_RATIO, "met" if ratio <= TARGET_RATIO else "NOT met",
                 best["floor"] / apply_best))
        return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
