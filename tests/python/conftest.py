"""The Python tests need the built program and module before anything else."""

import os

import pytest

from helpers import MODULE, PROGRAM


@pytest.fixture(scope="session", autouse=True)
def built():
    for needed in (PROGRAM, MODULE):
        assert os.path.exists(needed), f"{needed} is not built"
