#!/usr/bin/python3
"""How `zedova apply` spends cores: wall and CPU time by thread count and on pinned cores.

On a photo-like 24 MP RGB picture as an uncompressed TIFF (bare; `--tagged` for the tagged one),
mode around, bilinear, side by side in one run (every program once a round, in turn, so that a
change of load falls on all of them), medians of `--repeat` rounds:
  - by threads: `zedova apply --threads N` for N in `--threads` ("all": the CPUs it may use)
    beside ripple_vips on as many (VIPS_CONCURRENCY); the wall and CPU time (user + system) of
    each against its own one-thread run, and the context switches;
  - by cores: everything pinned to the first K CPUs (taskset) for K in `--cores`, each program
    on its default threads (zedova follows the CPUs it may use); the wall time against zedova's
    own on one core and against ripple_vips on the same cores.
--baseline BUILD adds an earlier build's zedova beside every zedova run. The peers come from
`--peers` as in peer_compare.py. Targets: at all threads CPU at most 1.3 x one thread's and
wall at most 0.25 x; on two cores wall at most 0.6 x zedova's one-core time and 0.5 x
ripple_vips on the same cores.
"""

import argparse
import os
import sys
import tempfile

import peer_compare
from peer_compare import Pinned, build_peers, default_peers, side_by_side, write_photo_tiff

WIDTH, HEIGHT = 6000, 4000


def apply_command(program, source, out, params, threads):
    return [program, "apply", source, out, "--mode", "around", "--amount", "50", "--quiet",
            "--params", params] + ([] if threads == "all" else ["--threads", threads])


def vips_command(program, source, out, threads):
    environment = dict(os.environ)
    if threads != "all":
        environment["VIPS_CONCURRENCY"] = threads
    return [program, source, out, "around", "bilinear"], environment


def by_threads(tools, peers, source, folder, counts, repeat):
    params = os.path.join(folder, "parameters")
    programs = {}
    for threads in counts:
        for label, program in tools.items():
            programs[f"{label} --threads {threads}"] = apply_command(
                program, source, os.path.join(folder, f"out-{label}.tif"), params, threads)
        if "ripple_vips" in peers:
            programs[f"ripple_vips on {threads}"] = vips_command(
                peers["ripple_vips"], source, os.path.join(folder, "peer.tif"), threads)
    results = side_by_side(programs, repeat)
    print(f"\nBy threads, {WIDTH} x {HEIGHT} TIFF, medians of {repeat} ({peer_compare.load()}, "
          f"{len(os.sched_getaffinity(0))} CPUs)")
    print(f"  {'':32s} {'wall s':>8s} {'CPU s':>7s} {'wall/1':>7s} {'CPU/1':>6s} "
          f"{'switches':>9s}")
    for family in list(tools) + (["ripple_vips"] if "ripple_vips" in peers else []):
        name = (lambda t: f"ripple_vips on {t}") if family == "ripple_vips" else \
            (lambda t, f=family: f"{f} --threads {t}")
        one = results.get(name("1"))
        for threads in counts:
            wall, _, cpu, _, switches = results[name(threads)]
            ratios = f"{wall / one[0]:7.2f} {cpu / one[2]:6.2f}" if one else " " * 14
            print(f"  {name(threads):32s} {wall:8.3f} {cpu:7.3f} {ratios} {switches:9.0f}")


def by_cores(tools, peers, source, folder, counts, repeat):
    params = os.path.join(folder, "parameters")
    results = {}
    for cores in counts:
        Pinned.prefix = ["taskset", "-c", f"0-{cores - 1}"]
        programs = {f"{label} on {cores}": apply_command(
            program, source, os.path.join(folder, f"out-{label}.tif"), params, "all")
            for label, program in tools.items()}
        if "ripple_vips" in peers:
            programs[f"ripple_vips on {cores}"] = vips_command(
                peers["ripple_vips"], source, os.path.join(folder, "peer.tif"), "all")
        results.update(side_by_side(programs, repeat))
    Pinned.prefix = []
    print(f"\nBy cores (taskset), {WIDTH} x {HEIGHT} TIFF, medians of {repeat} "
          f"({peer_compare.load()})")
    print(f"  {'':32s} {'wall s':>8s} {'CPU s':>7s} {'/1 core':>8s} {'/vips':>6s} "
          f"{'switches':>9s}")
    for label in tools:
        one = results.get(f"{label} on 1")
        for cores in counts:
            wall, _, cpu, _, switches = results[f"{label} on {cores}"]
            vips = results.get(f"ripple_vips on {cores}")
            print(f"  {label + ' on ' + str(cores):32s} {wall:8.3f} {cpu:7.3f} "
                  f"{wall / one[0] if one else 0:8.2f} {wall / vips[0] if vips else 0:6.2f} "
                  f"{switches:9.0f}")
    if "ripple_vips" in peers:
        one = results.get("ripple_vips on 1")
        for cores in counts:
            wall, _, cpu, _, switches = results[f"ripple_vips on {cores}"]
            print(f"  {'ripple_vips on ' + str(cores):32s} {wall:8.3f} {cpu:7.3f} "
                  f"{wall / one[0] if one else 0:8.2f} {'':6s} {switches:9.0f}")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--baseline", help="an earlier build folder, timed beside")
    parser.add_argument("--peers", default=default_peers(here))
    parser.add_argument("--threads", default="1,2,4,8,all")
    parser.add_argument("--cores", default="1,2,4,8", help="CPU counts to pin to ('' none)")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--tagged", action="store_true")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    tools = {"zedova": os.path.join(build, "zedova")}
    if arguments.baseline:
        tools["baseline"] = os.path.join(os.path.abspath(arguments.baseline), "zedova")
    for path in tools.values():
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: run scripts/build first")
    peers = build_peers(arguments.peers, build)
    with tempfile.TemporaryDirectory(prefix="zedova-threads-") as folder:
        source = os.path.join(folder, "in.tif")
        write_photo_tiff(source, WIDTH, HEIGHT, arguments.tagged)
        by_threads(tools, peers, source, folder, arguments.threads.split(","), arguments.repeat)
        if arguments.cores:
            by_cores(tools, peers, source, folder,
                     [int(k) for k in arguments.cores.split(",")], arguments.repeat)


if __name__ == "__main__":
    main()
