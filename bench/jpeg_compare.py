#!/usr/bin/python3
"""Times 24 MP JPEG -> JPEG whole runs beside a libvips ripple program, with and without restart
markers in the input.

Side by side in one run (each round runs every program once, in turn), on the photo-like picture
of peer_compare.py as a 4:2:0 JPEG at quality 92 in two forms:
  - with restart markers: as zedova writes a baseline JPEG (bands of 8 MCU rows joined at
    restart markers, an interval an MCU row), which zedova decodes a band per thread;
  - without: the same pixels through `vips copy` (libvips' JPEG writer sets no restart
    interval), which zedova decodes in one piece.
Programs: zedova apply (all threads, and --threads 1), image_copy (zedova's decode + encode), and
the libvips peer `ripple_vips IN OUT around` (a ripple map made lazily on libvips' threads,
vips_mapim, streaming to the output), compiled from --peers DIR when given (the folder holding
ripple_vips.c), else taken as --peer PROGRAM. Reports medians and bests, the ratio to the peer
(target: zedova at all threads at most 0.5 x it), and the output sizes.
Needs numpy (python3-numpy) and libvips' tools (libvips-tools) for the input without markers.
"""

import argparse
import os
import subprocess
import sys
import tempfile

from peer_compare import AMOUNT, SIZES, load, print_table, run, side_by_side, write_photo_tiff

TARGET_PEER = 0.5


def build_peer(peers, build):
    source = os.path.join(peers, "ripple_vips.c")
    program = os.path.join(build, "bench", "peers", "ripple_vips")
    os.makedirs(os.path.dirname(program), exist_ok=True)
    if not os.path.exists(program) or os.path.getmtime(program) < os.path.getmtime(source):
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "vips"], capture_output=True,
                               text=True, check=True).stdout.split()
        subprocess.run(["cc", "-std=c11", "-O2", "-D_GNU_SOURCE", source, "-o", program] + flags +
                       ["-lm"], check=True)
    return program


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--peers", help="the folder of the peers' sources (ripple_vips.c)")
    parser.add_argument("--peer", help="a built ripple_vips program")
    parser.add_argument("--size", type=int, default=24, choices=sorted(SIZES))
    parser.add_argument("--repeat", type=int, default=9)
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    zedova = os.path.join(build, "zedova")
    image_copy = os.path.join(build, "bench", "image_copy")
    for path in (zedova, image_copy):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: run scripts/build first")
    peer = arguments.peer or (build_peer(arguments.peers, build) if arguments.peers else None)
    if not peer:
        sys.exit("name the peer: --peers DIR (its sources) or --peer PROGRAM")
    width, height = SIZES[arguments.size]
    with tempfile.TemporaryDirectory(prefix="zedova-jpeg-") as folder:
        tiff = os.path.join(folder, "in.tif")
        write_photo_tiff(tiff, width, height)
        inputs = {"with restart markers": os.path.join(folder, "restart.jpg"),
                  "without restart markers": os.path.join(folder, "plain.jpg")}
        run([image_copy, tiff, inputs["with restart markers"]])
        subprocess.run(["vips", "copy", tiff,
                        inputs["without restart markers"] + "[Q=92,subsample-mode=on]"],
                       check=True)
        params = os.path.join(folder, "parameters")
        out = os.path.join(folder, "out.jpg")
        for form, source in inputs.items():
            apply = [zedova, "apply", source, out, "--mode", "around", "--amount", str(AMOUNT),
                     "--quiet", "--params", params]
            programs = {
                "zedova apply --threads all": apply,
                "zedova apply --threads 1": apply + ["--threads", "1"],
                "image_copy (decode + encode)": [image_copy, source, out],
                "ripple_vips": [peer, source, os.path.join(folder, "peer.jpg"), "around"],
            }
            results = side_by_side(programs, arguments.repeat)
            run(apply)
            sizes = f"input {os.path.getsize(source) / 2**20:.2f} MB, zedova's output " \
                    f"{os.path.getsize(out) / 2**20:.2f} MB"
            print_table(f"{width} x {height} ({arguments.size} MP) JPEG -> JPEG, input {form}, "
                        f"medians of {arguments.repeat} ({sizes})", results,
                        "zedova apply --threads all", width * height * 3 / 2**20)
            ratio = results["zedova apply --threads all"][0] / results["ripple_vips"][0]
            print(f"  target zedova / ripple_vips <= {TARGET_PEER}: {ratio:.2f} "
                  f"{'ok' if ratio <= TARGET_PEER else 'ABOVE TARGET'}  ({load()})")


if __name__ == "__main__":
    main()
