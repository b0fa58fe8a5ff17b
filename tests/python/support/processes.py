"""Test support: stopping a process the test started once it has reached a given point."""
import signal
import time


def terminate_when(run, marker, timeout=300):
    """Sends SIGTERM to the subprocess.Popen `run` once the file `marker` exists (or `run` has
    ended, or `timeout` seconds have passed), and gives what it wrote, as communicate() does. It is
    killed on the way out whatever happens."""
    try:
        deadline = time.monotonic() + timeout
        while not marker.exists() and run.poll() is None and time.monotonic() < deadline:
            time.sleep(0.02)
        run.send_signal(signal.SIGTERM)
        return run.communicate(timeout=timeout)
    finally:
        run.kill()
