"""Filters every image of a folder through a Dask cluster: ``python3 -m zedova.batch IN OUT``.

Each image is one task that runs the ``zedova`` program (``zedova apply IN/name OUT/name``), so
the files are read and written by the command line's own codecs, with its metadata, depths and
encodings kept, and each result is the file that command writes. The cluster is a local one of
worker processes by default, or any running ``dask scheduler`` given by ``--scheduler``; its
workers must see IN and OUT at the same paths and have this package installed.

Every refusal is one line on stderr and exit 2; a cancel (Ctrl-C) is one line and exit 130.
"""

import argparse
import contextlib
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
from typing import List, Optional, Sequence, Tuple

from . import _zedova

PROG = "python3 -m zedova.batch"
# How long a task's zedova has, after the task's time is up and it is asked to end (SIGTERM), to
# remove its temporary file and go before it is killed [s].
END_GRACE = 10

IMAGE_EXTENSIONS = (".png", ".jpg", ".jpeg", ".tif", ".tiff")
_HERE = os.path.dirname(os.path.abspath(__file__))


def default_program() -> str:
    """The ``zedova`` program installed beside this package, or the build tree's."""
    beside = os.path.join(_HERE, "zedova")
    if os.path.exists(beside):
        return beside
    return os.path.normpath(os.path.join(_HERE, "..", "..", "zedova"))


def cores_available() -> int:
    """The CPUs this process may run on (its affinity, as ``taskset`` sets it)."""
    return max(1, len(os.sched_getaffinity(0)))


def threads_each(workers: int) -> int:
    """The threads of each of `workers` runs at once when they share this machine's cores: at
    least one, and together no more than the cores while that allows one each."""
    return max(1, cores_available() // max(1, workers))


def images_in(folder: str) -> List[str]:
    """The names of the image files in `folder` (by extension), sorted."""
    names = [entry.name for entry in os.scandir(folder)
             if entry.is_file() and entry.name.lower().endswith(IMAGE_EXTENSIONS)]
    return sorted(names)


def filter_file(source: str, dest: str, options: Sequence[str], program: Optional[str],
                timeout: float) -> str:
    """One task: ``zedova apply source dest options``. Returns "" or why it failed.

    The kept parameters live in a folder of the task's own, so a batch neither reads nor
    changes the user's, and tasks on one machine do not share a file.
    """
    program = program or default_program()
    with tempfile.TemporaryDirectory(prefix="zedova-batch-") as scratch:
        command = [program, "apply", source, dest, *options, "--quiet",
                   "--params", os.path.join(scratch, "parameters")]
        try:
            run = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL, text=True)
        except OSError as failure:
            return f"{program}: {failure.strerror}"
        try:
            _, errors = run.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            _end(run, dest)
            return f"no result after {timeout:g} s"
    if run.returncode == 0:
        return ""
    lines = [line for line in errors.splitlines() if line.strip()]
    message = lines[-1] if lines else f"zedova exited with status {run.returncode}"
    return message[len("zedova: "):] if message.startswith("zedova: ") else message


def _end(run: subprocess.Popen, dest: str) -> None:
    """Ends a zedova run whose time is up, leaving nothing of it beside `dest`.

    SIGTERM first: zedova removes its temporary file and exits. Should it not go within
    END_GRACE seconds it is killed, and the temporary it then leaves (named with its process id,
    as atomic_file makes them) is removed here.
    """
    run.terminate()
    run.send_signal(signal.SIGCONT)  # a stopped one takes it too
    try:
        run.communicate(timeout=END_GRACE)
        return
    except subprocess.TimeoutExpired:
        run.kill()
        run.communicate()
    remove_temporaries_of(run.pid, os.path.dirname(os.path.abspath(dest)))


def remove_temporaries_of(pid: int, folder: str) -> None:
    """Removes the temporary files a killed zedova process `pid` left in `folder`."""
    pattern = re.compile(r"\.zedova-%07d-[A-Za-z0-9]{6}" % (pid % 10000000))
    try:
        entries = list(os.scandir(folder))
    except OSError:
        return
    for entry in entries:
        if pattern.fullmatch(entry.name) and entry.is_file(follow_symlinks=False):
            try:
                os.unlink(entry.path)
            except OSError:
                pass


class BatchError(Exception):
    """A refusal: one line on stderr and exit 2."""


class _Parser(argparse.ArgumentParser):
    """argparse with its refusals as one line (not the usage and a line) and exit 2."""

    def error(self, message):
        raise BatchError(f"{message} (see --help)")


def _seconds(text: str) -> float:
    """A time in seconds: a finite number above 0 (not nan, inf, 0 or below)."""
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not math.isfinite(value) or value <= 0:
        raise argparse.ArgumentTypeError(f"'{text}' is not a number of seconds above 0")
    return value


def parse_arguments(arguments: Optional[Sequence[str]]) -> argparse.Namespace:
    parser = _Parser(
        prog=PROG,
        description="Ripple every image of IN_DIR into OUT_DIR (same names) on a Dask cluster, "
                    "each through `zedova apply`.")
    parser.add_argument("in_dir", metavar="IN_DIR")
    parser.add_argument("out_dir", metavar="OUT_DIR")
    # The values' names, ranges and defaults are the host core's, as the extension has them.
    defaults, ranges = _zedova.DEFAULTS, _zedova.RANGES
    parser.add_argument("--mode", choices=list(_zedova.MODES), default=defaults["mode"])
    for name in ("amount", "ridges"):
        low, high = ranges[name]
        parser.add_argument(f"--{name}", type=int, default=defaults[name],
                            help=f"{low} to {high} (default {defaults[name]})")
    parser.add_argument("--interpolation", choices=list(_zedova.INTERPOLATIONS),
                        default=defaults["interpolation"])
    parser.add_argument("--threads", type=int,
                        help="threads of each zedova run, as its --threads, "
                             "{} to {} (default: $ZEDOVA_THREADS, else in a local cluster each "
                             "worker's share of the cores, else zedova's: the cores of the "
                             "worker's machine)".format(*_zedova.RANGES["threads"]))
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running dask scheduler, e.g. tcp://host:8786 (default: a local "
                             "cluster of worker processes)")
    parser.add_argument("--connect-timeout", type=_seconds, default=10,
                        metavar="SECONDS",
                        help="seconds to reach the scheduler of --scheduler (default 10)")
    parser.add_argument("--workers", type=int, default=min(8, cores_available()),
                        help="worker processes of the local cluster")
    parser.add_argument("--zedova", metavar="PROGRAM",
                        help="the zedova program on the workers (default: the one beside the "
                             "package)")
    parser.add_argument("--module", metavar="FILE", help="the filter module, as zedova's "
                                                         "--module")
    parser.add_argument("--timeout", type=_seconds, default=600,
                        metavar="SECONDS", help="seconds one image may take (default 600)")
    parser.add_argument("--quiet", action="store_true", help="no line per image")
    options = parser.parse_args(arguments)
    for name in ("amount", "ridges", "threads"):
        value, (low, high) = getattr(options, name), ranges[name]
        if value is not None and not low <= value <= high:
            parser.error(f"--{name} must be a whole number from {low} to {high}, got {value}")
    if options.workers < 1:
        parser.error("--workers must be at least 1")
    if not os.path.isdir(options.in_dir):
        parser.error(f"{options.in_dir}: not a folder")
    if os.path.exists(options.out_dir) and not os.path.isdir(options.out_dir):
        parser.error(f"{options.out_dir}: not a folder")
    if os.path.exists(options.out_dir) and os.path.samefile(options.in_dir, options.out_dir):
        parser.error("OUT_DIR is IN_DIR: the inputs would be overwritten")
    return options


@contextlib.contextmanager
def _interrupts_ignored():
    """SIGINT ignored while the body runs, so that processes started then inherit the ignore."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    previous = signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)


def run_batch(options: argparse.Namespace, out=sys.stdout) -> Tuple[int, List[Tuple[str, str]]]:
    """Runs the batch; returns the count written and the (name, reason) of each failure."""
    from distributed import Client, LocalCluster, as_completed

    names = images_in(options.in_dir)
    try:
        os.makedirs(options.out_dir, exist_ok=True)
    except OSError as failure:
        raise BatchError(f"{options.out_dir}: {failure.strerror}") from None
    apply_options = ["--mode", options.mode, "--amount", str(options.amount),
                     "--ridges", str(options.ridges), "--interpolation", options.interpolation]
    if options.threads is not None:
        apply_options += ["--threads", str(options.threads)]
    elif not options.scheduler and not os.environ.get("ZEDOVA_THREADS"):
        # The local workers' runs share this machine's cores rather than each take them all.
        apply_options += ["--threads", str(threads_each(options.workers))]
    if options.module:
        apply_options += ["--module", os.path.abspath(options.module)]
    program = os.path.abspath(options.zedova) if options.zedova else None
    if not names:
        print(f"no images in {options.in_dir} ({', '.join(IMAGE_EXTENSIONS)})", file=out)
        return 0, []

    cluster = None
    if options.scheduler:
        try:
            client = Client(options.scheduler, timeout=f"{options.connect_timeout}s")
        except (OSError, TimeoutError, ValueError) as failure:
            reason = str(failure).splitlines()[0] if str(failure) else type(failure).__name__
            raise BatchError(f"cannot reach the scheduler {options.scheduler} within "
                             f"{options.connect_timeout:g} s: {reason}") from None
    else:
        # The workers ignore Ctrl-C, which reaches the whole process group: the batch ends them
        # itself, and the zedova runs under them take it (they handle SIGINT whatever they
        # inherit) and remove their temporaries.
        with _interrupts_ignored():
            # The scheduler's HTTP server starts even without a dashboard, on port 8787 unless
            # told: a port of the system's choosing, on loopback, so that a busy 8787 (another
            # cluster) costs no warning and nothing listens beyond this machine.
            cluster = LocalCluster(n_workers=options.workers, threads_per_worker=1,
                                   processes=True, dashboard_address="127.0.0.1:0")
        client = Client(cluster)
    started = time.monotonic()
    failures: List[Tuple[str, str]] = []
    written = 0
    try:
        futures = {}
        for name in names:
            source = os.path.abspath(os.path.join(options.in_dir, name))
            dest = os.path.abspath(os.path.join(options.out_dir, name))
            future = client.submit(filter_file, source, dest, apply_options, program,
                                   options.timeout, key=f"zedova-{name}-{time.time_ns()}",
                                   pure=False)
            futures[future] = name
        for done, future in enumerate(as_completed(futures), start=1):
            name = futures[future]
            try:
                reason = future.result()
            except Exception as failure:  # a worker lost or the task broken off
                reason = f"the task failed: {failure!r}"
            if reason:
                failures.append((name, reason))
            else:
                written += 1
            if not options.quiet:
                print(f"[{done}/{len(names)}] {name}: {reason or 'written'}", file=out,
                      flush=True)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    seconds = time.monotonic() - started
    print(f"{written} of {len(names)} images written in {seconds:.1f} s", file=out, flush=True)
    return written, failures


def main(arguments: Optional[Sequence[str]] = None) -> int:
    try:
        options = parse_arguments(arguments)
        _, failures = run_batch(options)
    except BatchError as refusal:
        print(f"{PROG}: {refusal}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        # The tasks' zedova runs share the terminal's Ctrl-C and remove their own temporaries.
        print(f"{PROG}: cancelled", file=sys.stderr)
        return 128 + signal.SIGINT
    if failures:
        print(f"{len(failures)} failed:", file=sys.stderr)
        for name, reason in sorted(failures):
            print(f"  {name}: {reason}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
