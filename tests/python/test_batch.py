"""python3 -m zedova.batch over a folder on Dask: the command line's files for the good images,
the bad one reported, nothing else written."""

import os
import signal
import socket
import subprocess
import sys
import time

import numpy as np
import pytest

from helpers import BUILD, MODULE, pattern, run_program, write_tiff

BATCH_TIMEOUT = 600  # [s] cluster start-up included, generous for a loaded machine
OPTIONS = ["--mode", "out", "--amount", "-45", "--ridges", "8", "--interpolation", "bicubic"]


@pytest.fixture
def folder(tmp_path):
    """Three good images of different layouts, a damaged PNG and a file that is no image."""
    source = tmp_path / "in"
    source.mkdir()
    write_tiff(source / "grey.tif", pattern(21, 33, 1, np.uint8, seed=1))
    write_tiff(source / "rgba16.tif", pattern(30, 26, 4, np.uint16, seed=2))
    write_tiff(source / "cmyk.TIFF", pattern(17, 40, 4, np.uint8, seed=3), cmyk=True)
    (source / "bad.png").write_bytes(b"\x89PNG\r\n\x1a\n" + b"\0" * 40)
    (source / "notes.txt").write_text("not an image\n")
    return source


def batch_command(source, dest, extra):
    return [sys.executable, "-m", "zedova.batch", str(source), str(dest), *OPTIONS, *extra]


def run_batch(source, dest, extra, environment=None):
    return subprocess.run(batch_command(source, dest, extra), capture_output=True, text=True,
                          timeout=BATCH_TIMEOUT,
                          env=dict(os.environ, ZEDOVA_MODULE="", **(environment or {})))


def check_results(tmp_path, source, dest, done):
    assert done.returncode == 1, done.stdout + done.stderr
    assert sorted(os.listdir(dest)) == ["cmyk.TIFF", "grey.tif", "rgba16.tif"]
    assert "3 of 4 images written" in done.stdout
    assert "1 failed:\n  bad.png: " in done.stderr and "damaged PNG" in done.stderr
    for name in os.listdir(dest):
        expected = tmp_path / ("expected-" + name)
        ran = run_program(["apply", source / name, expected, "--quiet"] + OPTIONS, tmp_path)
        assert ran.returncode == 0, ran.stderr
        assert (dest / name).read_bytes() == expected.read_bytes(), name


def test_local_cluster_of_two_worker_processes(tmp_path, folder):
    dest = tmp_path / "out"
    done = run_batch(folder, dest, ["--workers", "2", "--threads", "1", "--module", MODULE])
    check_results(tmp_path, folder, dest, done)
    assert done.stdout.count(": written") == 3


# The scheduler's HTTP server defaults to port 8787: with that port taken (another cluster, or
# another suite beside this one), the batch must still say only what it has to say.
def test_a_busy_dashboard_port_costs_no_warning(tmp_path, folder):
    with socket.socket() as held:
        try:
            held.bind(("127.0.0.1", 8787))
            held.listen()
        except OSError:
            pass  # somebody else holds it: the same case
        dest = tmp_path / "out"
        done = run_batch(folder, dest, ["--workers", "1", "--module", MODULE])
    check_results(tmp_path, folder, dest, done)
    assert "8787" not in done.stderr and "Warning" not in done.stderr, done.stderr


def test_running_scheduler_by_address(tmp_path, folder):
    from distributed import LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address="127.0.0.1:0") as cluster:
        dest = tmp_path / "out"
        done = run_batch(folder, dest, ["--scheduler", cluster.scheduler_address,
                                        "--zedova", os.path.join(BUILD, "zedova"), "--quiet"])
    check_results(tmp_path, folder, dest, done)
    assert ": written" not in done.stdout


# Each refusal is one line and exit 2, before any cluster starts.
@pytest.mark.parametrize("extra,message", [
    (["--amount", "101"], "--amount must be a whole number from -100 to 100, got 101"),
    (["--mode", "swirl"],
     "argument --mode: invalid choice: 'swirl' (choose from 'around', 'out', 'pond')"),
    (["--workers", "0"], "--workers must be at least 1"),
    (["--threads", "0"], "--threads must be a whole number from 1 to 1024, got 0"),
    (["--timeout", "nan"], "argument --timeout: 'nan' is not a number of seconds above 0"),
    (["--timeout", "-1"], "argument --timeout: '-1' is not a number of seconds above 0"),
    (["--timeout", "0"], "argument --timeout: '0' is not a number of seconds above 0"),
    (["--timeout", "inf"], "argument --timeout: 'inf' is not a number of seconds above 0"),
    (["--connect-timeout", "0"],
     "argument --connect-timeout: '0' is not a number of seconds above 0"),
])
def test_refused_before_any_cluster(tmp_path, folder, extra, message):
    done = run_batch(folder, tmp_path / "out", extra)
    assert done.returncode == 2
    assert done.stderr.splitlines() == [f"python3 -m zedova.batch: {message} (see --help)"]
    assert not (tmp_path / "out").exists()


def test_output_folder_that_is_a_file_is_one_line(tmp_path, folder):
    (tmp_path / "out").write_text("a file\n")
    done = run_batch(folder, tmp_path / "out", [])
    assert done.returncode == 2
    assert done.stderr.splitlines() == [
        f"python3 -m zedova.batch: {tmp_path / 'out'}: not a folder (see --help)"]


# A scheduler nobody answers at: one line once --connect-timeout has passed (10 s by default),
# not a minute's wait and a traceback.
def test_unreachable_scheduler_is_one_line(tmp_path, folder):
    with socket.socket() as unused:
        unused.bind(("127.0.0.1", 0))
        port = unused.getsockname()[1]
    address = f"tcp://127.0.0.1:{port}"
    done = run_batch(folder, tmp_path / "out", ["--scheduler", address, "--connect-timeout", "2"])
    assert done.returncode == 2
    lines = done.stderr.splitlines()
    assert len(lines) == 1, done.stderr
    assert lines[0].startswith(f"python3 -m zedova.batch: cannot reach the scheduler {address} "
                               "within 2 s: "), lines[0]


@pytest.fixture
def one_image(tmp_path):
    source = tmp_path / "one"
    source.mkdir()
    write_tiff(source / "grey.tif", pattern(21, 33, 1, np.uint8, seed=1))
    return source


# A task's zedova stopped as its temporary appears never finishes: at the task's timeout it is
# ended and its temporary goes with it (once a 24 MB one was left in OUT_DIR).
def test_a_task_ended_at_its_timeout_leaves_nothing(tmp_path, one_image):
    dest = tmp_path / "out"
    done = run_batch(one_image, dest, ["--workers", "1", "--timeout", "1", "--quiet"],
                     {"ZEDOVA_TEST_STOP_AT": "created"})
    assert done.returncode == 1, done.stderr
    assert done.stderr.splitlines() == ["1 failed:", "  grey.tif: no result after 1 s"]
    assert os.listdir(dest) == []


def test_temporaries_of_a_killed_run_are_removed_by_its_pid(tmp_path):
    from zedova.batch import remove_temporaries_of

    names = [".zedova-0004321-a1B2c3", ".zedova-0004321-a1B2c3.png", ".zedova-0004322-a1B2c3",
             ".zedova-0004321-a1B_c3", "out.png"]
    for name in names:
        (tmp_path / name).write_bytes(b"x")
    remove_temporaries_of(4321, str(tmp_path))
    assert sorted(os.listdir(tmp_path)) == sorted(names[1:])


# Ctrl-C reaches the batch and everything under it (the terminal's process group): one line,
# exit 130, no worker's traceback, and the task's zedova removes its temporary.
def test_ctrl_c_is_one_line_and_leaves_nothing(tmp_path, one_image):
    dest = tmp_path / "out"
    batch = subprocess.Popen(batch_command(one_image, dest, ["--workers", "1"]),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             start_new_session=True,
                             env=dict(os.environ, ZEDOVA_MODULE="", ZEDOVA_TEST_STOP_AT="created"))
    try:
        # The task's zedova stops itself once its temporary exists: wait for that file.
        deadline = time.monotonic() + BATCH_TIMEOUT
        while not (dest.is_dir() and os.listdir(dest)) and time.monotonic() < deadline:
            assert batch.poll() is None, batch.communicate()
            time.sleep(0.02)
        assert os.listdir(dest), "the task never made its temporary"
        os.killpg(batch.pid, signal.SIGINT)
        os.killpg(batch.pid, signal.SIGCONT)
        _, errors = batch.communicate(timeout=BATCH_TIMEOUT)
    finally:
        if batch.poll() is None:
            os.killpg(batch.pid, signal.SIGKILL)
            batch.communicate()
    assert batch.returncode == 130
    assert errors.splitlines() == ["python3 -m zedova.batch: cancelled"]
    assert os.listdir(dest) == []


def test_output_folder_must_not_be_the_input(folder):
    done = run_batch(folder, folder, [])
    assert done.returncode == 2 and "the inputs would be overwritten" in done.stderr


@pytest.mark.parametrize("cores,workers,each", [
    (15, 8, 1), (16, 8, 2), (15, 5, 3), (2, 1, 2), (2, 8, 1), (1, 1, 1),
])
def test_local_workers_share_the_cores(monkeypatch, cores, workers, each):
    import zedova.batch

    monkeypatch.setattr(os, "sched_getaffinity", lambda pid: set(range(cores)))
    assert zedova.batch.threads_each(workers) == each
    assert zedova.batch.parse_arguments([os.curdir, "out"]).workers == min(8, cores)
