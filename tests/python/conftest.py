import os
import subprocess
import sys
import textwrap

import pytest


def run_python(code, **kwargs):
    """Runs `code` in a fresh interpreter (for load-time behaviour) and returns the result."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=120,
        **kwargs,
    )


@pytest.fixture
def fresh_python():
    return run_python


CORPUS_DIR = os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared", "dxf-corpus")
