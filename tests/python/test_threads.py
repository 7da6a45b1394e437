"""Calls from several threads at once are taken one at a time and give each its own result."""

import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import zedova
from helpers import GATE_MODULE, pattern

WAIT = 300  # [s] for every call together, generous for a loaded machine


def test_threads_at_once_give_the_results_of_calls_one_by_one():
    jobs = []
    for i, (mode, amount) in enumerate([("around", 30), ("out", -60), ("pond", 90)] * 4):
        jobs.append((pattern(120 + i, 90, 1 + i % 5, np.uint8 if i % 2 else np.uint16, seed=i),
                     mode, amount))
    alone = [zedova.ripple(pixels, mode, amount) for pixels, mode, amount in jobs]
    maps_alone = [zedova.coordinate_map(50 + i, 30, raw=True) for i in range(4)]
    with ThreadPoolExecutor(max_workers=8) as pool:
        ripples = [pool.submit(zedova.ripple, p, m, a) for p, m, a in jobs]
        maps = [pool.submit(zedova.coordinate_map, 50 + i, 30, raw=True) for i in range(4)]
        listings = [pool.submit(zedova.info) for _ in range(4)]
        for future, expected in zip(ripples, alone):
            np.testing.assert_array_equal(future.result(timeout=WAIT), expected)
        for future, expected in zip(maps, maps_alone):
            np.testing.assert_array_equal(future.result(timeout=WAIT), expected)
        assert len({future.result(timeout=WAIT) for future in listings}) == 1


# The gate module waits inside its first call for a byte only the main thread writes: were the
# GIL held during the call, the write could never happen and the process would hang, so it runs
# in a process of its own that is ended after WAIT.
GATE_SCRIPT = """
import os, sys, threading
import numpy as np
import zedova
read_end, write_end = os.pipe()
os.environ["ZEDOVA_TEST_GATE_FD"] = str(read_end)
outcome = []
def call():
    try:
        zedova.ripple(np.zeros((8, 8, 3), np.uint8), module=sys.argv[1])
    except RuntimeError as error:
        outcome.append(str(error))
caller = threading.Thread(target=call)
caller.start()
os.write(write_end, b"x")
caller.join()
print(outcome)
"""


def test_other_threads_run_while_the_module_runs():
    done = subprocess.run([sys.executable, "-c", GATE_SCRIPT, GATE_MODULE], capture_output=True,
                          text=True, timeout=WAIT)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "['GATED ended with result -30']"
