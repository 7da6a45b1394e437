"""python3 -m zedova.batch over a folder on Dask: the command line's files for the good images,
the bad one reported, nothing else written."""

import os
import subprocess
import sys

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


def run_batch(source, dest, extra):
    command = [sys.executable, "-m", "zedova.batch", str(source), str(dest), *OPTIONS, *extra]
    return subprocess.run(command, capture_output=True, text=True, timeout=BATCH_TIMEOUT,
                          env=dict(os.environ, ZEDOVA_MODULE=""))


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


def test_running_scheduler_by_address(tmp_path, folder):
    from distributed import LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster:
        dest = tmp_path / "out"
        done = run_batch(folder, dest, ["--scheduler", cluster.scheduler_address,
                                        "--zedova", os.path.join(BUILD, "zedova"), "--quiet"])
    check_results(tmp_path, folder, dest, done)
    assert ": written" not in done.stdout


@pytest.mark.parametrize("extra,message", [
    (["--amount", "101"], "--amount: 101 is not a whole number from -100 to 100"),
    (["--mode", "swirl"], "invalid choice: 'swirl'"),
    (["--workers", "0"], "--workers must be at least 1"),
    (["--threads", "0"], "--threads: 0 is not a whole number from 1 to 1024"),
])
def test_refused_before_any_cluster(tmp_path, folder, extra, message):
    done = run_batch(folder, tmp_path / "out", extra)
    assert done.returncode == 2 and message in done.stderr
    assert not (tmp_path / "out").exists()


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
