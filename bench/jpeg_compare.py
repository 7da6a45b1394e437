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
the shared libvips peer `ripple_vips` (a ripple map made lazily on libvips' threads,
vips_mapim, streaming to the output) at all threads, compiled from --peers DIR (as for
peer_compare.py: by default `shared/peers` beside the checkout) into BUILD/bench/peers/. Reports medians and bests, the ratio to the peer
(target: zedova at all threads at most 0.5 x it), and the output sizes.
Needs numpy (python3-numpy) and libvips' tools (libvips-tools) for the input without markers.
"""

import argparse
import os
import subprocess
import sys
import tempfile

from peer_compare import (AMOUNT, SIZES, build_peers, default_peers, peer_command, print_table,
                          run, side_by_side, target, write_photo_tiff)

TARGET_PEER = 0.5


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--peers", default=default_peers(here),
                        help="the folder of the shared peers' sources (ripple_vips.c)")
    parser.add_argument("--size", type=int, default=24, choices=sorted(SIZES))
    parser.add_argument("--repeat", type=int, default=9)
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    zedova = os.path.join(build, "zedova")
    image_copy = os.path.join(build, "bench", "image_copy")
    for path in (zedova, image_copy):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: run scripts/build first")
    peer = build_peers(arguments.peers, build).get("ripple_vips")
    if not peer:
        sys.exit("ripple_vips could not be built: give --peers DIR, install libvips-dev")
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
                "ripple_vips": peer_command("ripple_vips", peer, source,
                                            os.path.join(folder, "peer.jpg"), "around", "all"),
            }
            results = side_by_side(programs, arguments.repeat)
            run(apply)
            sizes = f"input {os.path.getsize(source) / 2**20:.2f} MB, zedova's output " \
                    f"{os.path.getsize(out) / 2**20:.2f} MB"
            print_table(f"{width} x {height} ({arguments.size} MP) JPEG -> JPEG, input {form}, "
                        f"medians of {arguments.repeat} ({sizes})", results,
                        "zedova apply --threads all", width * height * 3 / 2**20)
            target("zedova / ripple_vips",
                   results["zedova apply --threads all"][0] / results["ripple_vips"][0],
                   TARGET_PEER)


if __name__ == "__main__":
    main()
