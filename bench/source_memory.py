#!/usr/bin/python3
"""Peak memory and time of `zedova apply` on TIFF, PNG and JPEG inputs decoded beside the run,
against the libvips peer, at 24 or 96 MP.

Side by side in one run (each round runs every program once, in turn), on peer_compare.py's
photo-like RGB picture:
  - an uncompressed TIFF (streamed from 128 MB of pixels), the same pixels as deflate strips and
    as deflate tiles of 256 x 256 (written by `vips copy`), a PNG (no interlace), a JPEG without
    restart markers (written by `vips copy`, as most cameras' and programs' files are) and the
    JPEG zedova writes (restart markers), each decoded in row order beside the run;
  - zedova apply at all threads in mode pond (the source's rows are given back behind the tile
    walk) and mode around (no bound on how far a pixel moves: the source is kept whole), amount
    50, output in the input's format (a compressed TIFF's uncompressed);
  - ripple_vips on the same input, mode around (from the shared peers' folder, as
    peer_compare.py finds it, or --peers);
  - image_copy: zedova's own decode + encode of the file, no filter;
  - with --baseline BUILD, that build's zedova apply in mode around beside this one's.
--only takes a comma-separated list of the inputs' short names: tiff, deflate, tiles, png,
jpeg, restart.
The peak is the lowest maximum resident set size of the rounds (/usr/bin/time's), the time the
median. The source's share of a run's peak is what mode around holds above mode pond: the same
output side, the source whole against a window of it.
Needs numpy (Debian's python3-numpy) and libvips (libvips-dev, libvips-tools).
"""

import argparse
import os
import subprocess
import sys
import tempfile

from peer_compare import (SIZES, build_peers, default_peers, peer_command, print_table, run,
                          side_by_side, write_photo_tiff)

AMOUNT = 50


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--peers", default=default_peers(here))
    parser.add_argument("--size", type=int, default=96, help="megapixels: 1, 24 or 96")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--baseline", help="another build folder, timed beside this one")
    parser.add_argument("--only", default="tiff,deflate,tiles,png,jpeg,restart")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    zedova = os.path.join(build, "zedova")
    image_copy = os.path.join(build, "bench", "image_copy")
    for path in (zedova, image_copy):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: run scripts/build first")
    vips = build_peers(os.path.abspath(arguments.peers), build).get("ripple_vips")
    if not vips:
        sys.exit("ripple_vips could not be built")
    width, height = SIZES[arguments.size]
    with tempfile.TemporaryDirectory(prefix="zedova-memory-") as folder:
        tiff = os.path.join(folder, "in.tif")
        write_photo_tiff(tiff, width, height)
        wanted = arguments.only.split(",")
        # short name: (title, file, how it is made from the uncompressed TIFF)
        made = {
            "tiff": ("TIFF (uncompressed strips)", tiff, None),
            "deflate": ("TIFF (deflate strips)", os.path.join(folder, "deflate.tif"),
                        ["vips", "copy", tiff, os.path.join(folder, "deflate.tif") +
                         "[compression=deflate]"]),
            "tiles": ("TIFF (deflate tiles)", os.path.join(folder, "tiles.tif"),
                      ["vips", "copy", tiff, os.path.join(folder, "tiles.tif") +
                       "[compression=deflate,tile,tile-width=256,tile-height=256]"]),
            "png": ("PNG", os.path.join(folder, "in.png"),
                    [image_copy, tiff, os.path.join(folder, "in.png")]),
            "jpeg": ("JPEG without restart markers", os.path.join(folder, "plain.jpg"),
                     ["vips", "copy", tiff,
                      os.path.join(folder, "plain.jpg") + "[Q=92,subsample-mode=on]"]),
            "restart": ("JPEG with restart markers", os.path.join(folder, "restart.jpg"),
                        [image_copy, tiff, os.path.join(folder, "restart.jpg")]),
        }
        inputs = {}
        for name, (title, source, command) in made.items():
            if name in wanted:
                if command:
                    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
                inputs[title] = source
        baseline = (os.path.join(os.path.abspath(arguments.baseline), "zedova")
                    if arguments.baseline else None)
        params = os.path.join(folder, "parameters")
        for form, source in inputs.items():
            extension = os.path.splitext(source)[1]
            out = os.path.join(folder, "out" + extension)
            # A compressed TIFF is written back uncompressed: the figures are the read's, not
            # the output's deflate.
            written = (["--compression", "none"]
                       if extension == ".tif" and source != tiff else [])
            programs = {}
            for mode in ("pond", "around"):
                programs[f"zedova apply, mode {mode}"] = [
                    zedova, "apply", source, out, "--mode", mode, "--amount", str(AMOUNT),
                    "--quiet", "--params", params] + written
            if baseline:
                programs["baseline zedova apply, mode around"] = [
                    baseline, "apply", source, out + ".baseline" + extension, "--mode", "around",
                    "--amount", str(AMOUNT), "--quiet", "--params", params] + written
            programs["ripple_vips, mode around"] = peer_command(
                "ripple_vips", vips, source, os.path.join(folder, "peer" + extension), "around",
                "all")
            programs["image_copy (decode + encode)"] = [image_copy, source, out]
            results = side_by_side(programs, arguments.repeat)
            print_table(f"{width} x {height} ({arguments.size} MP) {form}, medians of "
                        f"{arguments.repeat}", results, "zedova apply, mode pond",
                        width * height * 3 / 2**20)
            pond = results["zedova apply, mode pond"][3] / 1024
            around = results["zedova apply, mode around"][3] / 1024
            peer = results["ripple_vips, mode around"][3] / 1024
            print(f"  the source's share: {around - pond:.0f} MB of mode around's {around:.0f} MB; "
                  f"mode pond's peak {pond / peer:.2f}x the peer's {peer:.0f} MB")


if __name__ == "__main__":
    main()
