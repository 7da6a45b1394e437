#!/usr/bin/python3
"""Where one `zedova apply` run's time goes, per thread, from `perf record --call-graph dwarf`.

Each sample is put under the first stage of the list below that its call chain names anywhere
(so a copy inside the service handler counts as the map hand-off, not as the module, and a far
call made for a progress report as the progress report), and marked when it lies inside a page
fault. The module's thread (the main thread) is the critical
path; the sampling workers are summed. Example:

    bench/profile_run.py build/zedova apply in.tif out.tif --amount 50 --quiet

Needs perf (linux-perf) and a build with symbols (scripts/build makes RelWithDebInfo).
"""

import collections
import os
import subprocess
import sys
import tempfile

# (part of a frame's name, stage) in priority order: the first found in the chain wins.
STAGES = [
    ("resamplePlanned", "sampling"), ("resampleDeepTile", "sampling"),
    ("_M_assign_aux", "map hand-off: copies"), ("copyMap", "map hand-off: copies"),
    ("__memcmp", "map hand-off: compare"),
    ("mapRow", "module mapping"), ("mapPointsBy", "module mapping"),
    ("reportProgress", "progress and cancel queries"),
    ("cancelRequested", "progress and cancel queries"),
    ("TileWorkers::run", "queue hand-off"), ("TileWorkers::drain", "waiting for the workers"),
    ("TileWorkers::work", "worker waiting"),
    ("readImage", "decode"), ("readMetadata", "decode"),
    ("writeMetadata", "encode"), ("encodeImage", "encode"), ("writeImage", "encode"),
    ("writeThroughTemporary", "encode"), ("TemporaryFile", "encode"),
    ("FinishedRows::waitFor", "encoder waiting"),
    ("saveParameters", "saving the parameters"),
    ("answerService", "service dispatch"),
    ("callFarProc", "far calls"), ("lookupFarProc", "far calls"), ("resolveFar", "far calls"),
    ("continueFilter", "module, other"), ("filterPixels", "filter set-up"),
    ("loadModule", "loading the module"), ("unloadModule", "loading the module"),
    ("_dl_", "dynamic loading"), ("exit", "exit"),
]


def stage_of(frames):
    for key, stage in STAGES:
        if any(key in frame for frame in frames):
            return stage
    return "other"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory(prefix="zedova-perf-") as folder:
        data = os.path.join(folder, "perf.data")
        subprocess.run(["perf", "record", "-q", "-F", "2000", "--call-graph", "dwarf,16384",
                        "-o", data, "--"] + sys.argv[1:], check=True)
        script = subprocess.run(["perf", "script", "-i", data, "-F", "tid,ip,sym"],
                                capture_output=True, text=True, check=True).stdout
    per_thread = collections.defaultdict(collections.Counter)
    for sample in script.split("\n\n"):
        lines = [line.strip() for line in sample.strip().split("\n") if line.strip()]
        if not lines:
            continue
        frames = lines[1:]
        stage = stage_of(frames)
        if any("page_fault" in frame for frame in frames):
            stage += " [in page faults]"
        per_thread[int(lines[0].split()[0])][stage] += 1
    if not per_thread:
        sys.exit("perf recorded no samples")
    main_thread = min(per_thread)
    workers = collections.Counter()
    for thread, stages in per_thread.items():
        if thread != main_thread:
            workers.update(stages)
    total = sum(sum(stages.values()) for stages in per_thread.values())
    for title, stages in (("module's thread", per_thread[main_thread]),
                          (f"{len(per_thread) - 1} other threads together", workers)):
        count = sum(stages.values())
        print(f"{title}: {count} samples ({100 * count / total:.0f}% of {total}, "
              f"{count / 2000:.3f} s of CPU)")
        for stage, n in stages.most_common(14):
            print(f"  {100 * n / max(count, 1):5.1f}%  {stage}")


if __name__ == "__main__":
    main()
