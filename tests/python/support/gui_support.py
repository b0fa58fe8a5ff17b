"""Real-display support for the GUI tests.

One Xvfb server and one CustomTkinter root serve the whole test run (fixtures `gui_session` and
`gui` in conftest.py). The server is started here on a free display (`-displayfd`); DISPLAY is
set to it before Tk is loaded. A display that cannot be started is an error of the test, never
a skip.

A GUI operation blocks in a nested run of the event loop (a modal window's `wait_window`, a
dialog's `get_input`). A test drives it with steps scheduled on the root's event loop before the
blocking call. Steps are a generator function that takes the `Gui` and yields what it waits for:

    def steps(gui):
        win = yield gui.until(lambda: gui.find_toplevel(title="Parts"))
        gui.invoke(gui.find_button(win, "Add"))      # the command runs from the event loop
        dialog = yield gui.until(lambda: gui.find_toplevel(cls=ctk.CTkInputDialog))
        gui.close(dialog)

    gui.run(lambda: show_window(...), steps)

What a yield hands back is the waited-for value. A step never calls a command that opens a modal
window itself (it would block the step runner); `invoke`, `close` and `later` post such calls
to the event loop. Real input goes through xdotool (`click`, `type_text`, `key`).

The watchdog: when a run outlasts its time limit, every window is closed (and kept closed until
the blocking call returns) and the test fails; a window still open when the run ends also fails
the test. Errors that escape a Tk callback are collected on the root; the `gui` fixture fails a
test that leaves any of them unclaimed (`take_errors`).
"""

from __future__ import annotations

import faulthandler
import os
import select
import subprocess
import sys
import time
import traceback

import pytest

REPO_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SCREENSHOT_DIR = os.environ.get("CAMGRIND_SCREENSHOTS", os.path.join(REPO_ROOT, "build", "screenshots"))

TICK_MS = 15


class XvfbServer:
    """An Xvfb server on a display number it picks itself."""

    def __init__(self, width=1280, height=1024, depth=24, start_timeout=20.0):
        self.size = (width, height, depth)
        self.start_timeout = start_timeout
        self.process = None
        self.display = None

    def start(self):
        read_fd, write_fd = os.pipe()
        width, height, depth = self.size
        try:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x{depth}",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        finally:
            os.close(write_fd)
        try:
            number = self._read_display_number(read_fd)
        finally:
            os.close(read_fd)
        self.display = f":{number}"
        return self.display

    def _read_display_number(self, fd):
        text = b""
        deadline = time.monotonic() + self.start_timeout
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([fd], [], [], max(remaining, 0))
            if not ready:
                self.stop()
                raise RuntimeError(f"Xvfb did not report a display within {self.start_timeout} s")
            chunk = os.read(fd, 64)
            if not chunk:
                err = self.process.stderr.read().decode(errors="replace") if self.process.stderr else ""
                self.stop()
                raise RuntimeError("Xvfb ended before it reported a display:\n" + err)
            text += chunk
        return int(text.decode().strip())

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process is not None and self.process.stderr:
            self.process.stderr.close()
        self.process = None


class GuiSession:
    """The display and the one CustomTkinter root of the test run."""

    ROOT_GEOMETRY = "800x600+100+80"

    def __init__(self):
        self.server = XvfbServer()
        self.display = None
        self.root = None
        self.callback_errors = []
        self._saved_display = None

    def start(self):
        self.display = self.server.start()
        self._saved_display = os.environ.get("DISPLAY")
        os.environ["DISPLAY"] = self.display
        try:
            import customtkinter as ctk

            ctk.set_appearance_mode("light")
            self.root = ctk.CTk()
            self.root.title("host main window")
            self.root.report_callback_exception = self._collect
            self.reset_root()
        except BaseException:
            self.stop()
            raise

    def _collect(self, exc_type, exc, tb):
        self.callback_errors.append(exc)

    def reset_root(self):
        self.root.geometry(self.ROOT_GEOMETRY)
        self.root.deiconify()
        self.root.update()

    def stop(self):
        try:
            if self.root is not None:
                self.root.destroy()
        finally:
            self.root = None
            self.server.stop()
            if self._saved_display is None:
                os.environ.pop("DISPLAY", None)
            else:
                os.environ["DISPLAY"] = self._saved_display


class Wait:
    """What a step waits for: `predicate()` returning something other than None or False."""

    def __init__(self, predicate, timeout, what):
        self.predicate = predicate
        self.timeout = timeout
        self.what = what
        self.deadline = None


class StepFailure(AssertionError):
    pass


class _StepRunner:
    """Runs a steps generator from timer callbacks of the root's event loop."""

    def __init__(self, gui, steps):
        self.gui = gui
        self.gen = steps(gui)
        self.wait = None
        self.done = False
        self.error = None
        self.busy = False
        self.timer = None

    def start(self):
        self._advance(None)
        self._schedule()

    def _schedule(self):
        if not self.done:
            self.timer = self.gui.root.after(TICK_MS, self.tick)

    def cancel(self):
        if self.timer is not None:
            try:
                self.gui.root.after_cancel(self.timer)
            except Exception:
                pass
            self.timer = None

    def tick(self):
        self.timer = None
        if self.done:
            return
        if not self.busy:
            self.poll()
        self._schedule()

    def poll(self):
        wait = self.wait
        if wait is None:
            return
        try:
            value = wait.predicate()
        except Exception as exc:  # a failing predicate fails the steps
            self._fail(exc)
            return
        if value is not None and value is not False:
            self._advance(value)
        elif time.monotonic() > wait.deadline:
            self._fail(StepFailure(f"step timed out after {wait.timeout} s waiting for {wait.what}"))

    def _advance(self, value):
        self.busy = True
        try:
            item = self.gen.send(value)
        except StopIteration:
            self.done = True
            self.wait = None
            return
        except BaseException as exc:
            self._fail(exc)
            return
        finally:
            self.busy = False
        if callable(item) and not isinstance(item, Wait):
            item = Wait(item, self.gui.step_timeout, getattr(item, "__name__", repr(item)))
        if not isinstance(item, Wait):
            self._fail(TypeError(f"a step yielded {item!r}; yield gui.until(...) or gui.pause(...)"))
            return
        item.deadline = time.monotonic() + item.timeout
        self.wait = item

    def _fail(self, exc):
        self.error = exc
        self.done = True
        self.wait = None
        self.gen.close()
        # The blocking call must come back: close every window it may be waiting on.
        self.gui._start_closing()


class Gui:
    """Per-test handle on the display: runs blocking calls with steps, finds widgets, gives real
    input through xdotool and takes screenshots."""

    def __init__(self, session, step_timeout=10.0):
        self.session = session
        self.root = session.root
        self.display = session.display
        self.step_timeout = step_timeout
        self._closing_timer = None
        self._closing = False
        self._watchdog_message = None

    # ------------------------------------------------------------ running

    def until(self, predicate, timeout=None, what=None):
        return Wait(predicate, self.step_timeout if timeout is None else timeout,
                    what or getattr(predicate, "__name__", "a condition"))

    def pause(self, seconds):
        end = time.monotonic() + seconds
        return Wait(lambda: time.monotonic() >= end, seconds + self.step_timeout, f"{seconds} s")

    def run(self, call, steps=None, timeout=30.0, keep=()):
        """Calls `call()` (which may block in the event loop) while `steps` drive the windows.
        Returns what the call returns; raises what it raises, after the steps' own failure and
        the watchdog's, which come first. Windows in `keep` (made by the test before the run)
        may stay open."""
        runner = _StepRunner(self, steps) if steps is not None else None
        self._watchdog_message = None
        self._closing = False
        watchdog = self.root.after(int(timeout * 1000), self._watchdog_fire, timeout)
        if runner is not None:
            self.root.after(0, runner.start)
        # Backstop for a hang outside the event loop: dump every thread's stack and end the run.
        faulthandler.dump_traceback_later(timeout + 30, exit=True, file=sys.__stderr__)
        result = exc = None
        try:
            result = call()
        except BaseException as e:
            exc = e
        try:
            if runner is not None:
                self._finish_steps(runner, timeout)
        finally:
            faulthandler.cancel_dump_traceback_later()
            self.root.after_cancel(watchdog)
            if runner is not None:
                runner.cancel()
            self._stop_closing()
            left_open = self.close_all(keep)
        if runner is not None and runner.error is not None:
            raise runner.error
        if self._watchdog_message is not None:
            pytest.fail(self._watchdog_message)
        if left_open:
            raised = "" if exc is None else f" (the call raised {exc!r})"
            pytest.fail(f"windows left open after the run: {left_open}{raised}")
        if exc is not None:
            raise exc
        return result

    def _finish_steps(self, runner, timeout):
        # Steps may go on after the blocking call has returned (checks of the final state).
        deadline = time.monotonic() + timeout
        while not runner.done:
            if time.monotonic() > deadline:
                runner._fail(StepFailure("steps did not finish after the call returned"))
                break
            self.root.update()
            time.sleep(TICK_MS / 1000)

    def pump(self, seconds=0.05):
        """Processes events for a while (outside of a run)."""
        end = time.monotonic() + seconds
        while True:
            self.root.update()
            if time.monotonic() >= end:
                break
            time.sleep(0.005)

    def pump_until(self, predicate, timeout=None):
        """Processes events (outside of a run) until predicate() holds, for at most `timeout`
        seconds (the step timeout by default), and returns its last value: the test then asserts
        what it waited for, without betting on how soon the display answers."""
        end = time.monotonic() + (self.step_timeout if timeout is None else timeout)
        while True:
            self.root.update()
            value = predicate()
            if value or time.monotonic() >= end:
                return value
            time.sleep(0.005)

    def later(self, fn, *args, delay_ms=1):
        """Posts fn(*args) to the event loop (for calls that open modal windows)."""
        return self.root.after(delay_ms, fn, *args)

    def invoke(self, button):
        """Presses a CustomTkinter or Tk button from the event loop."""
        self.later(button.invoke)

    def close(self, window):
        """The window manager's close control: the window's WM_DELETE_WINDOW handler, or destroy."""
        def do_close():
            if not window.winfo_exists():
                return
            handler = window.tk.call("wm", "protocol", window._w, "WM_DELETE_WINDOW")
            if handler:
                window.tk.eval(handler)
            else:
                window.destroy()
        self.later(do_close)

    # ------------------------------------------------------------ the watchdog

    def _watchdog_fire(self, timeout):
        titles = [w.title() for w in self.toplevels()]
        self._watchdog_message = f"watchdog: the run outlasted {timeout} s; windows open: {titles}"
        self._start_closing()

    def _start_closing(self):
        if self._closing:
            return
        self._closing = True
        self._close_round()

    def _close_round(self):
        self.close_all()
        self._closing_timer = self.root.after(100, self._close_round)

    def _stop_closing(self):
        self._closing = False
        if self._closing_timer is not None:
            self.root.after_cancel(self._closing_timer)
            self._closing_timer = None

    def close_all(self, keep=()):
        """Destroys every window but the root (and those in `keep`); returns the titles of those
        that were open."""
        titles = []
        for w in self.toplevels():
            if any(w is k for k in keep):
                continue
            try:
                titles.append(w.title())
                w.destroy()
            except Exception:
                pass
        return titles

    # ------------------------------------------------------------ finding widgets

    def toplevels(self):
        import tkinter as tk

        found = []

        def walk(w):
            for child in w.winfo_children():
                if isinstance(child, tk.Toplevel) and child.winfo_exists():
                    found.append(child)
                walk(child)

        walk(self.root)
        return found

    def find_toplevel(self, title=None, cls=None, viewable=True):
        for w in self.toplevels():
            if cls is not None and not isinstance(w, cls):
                continue
            if title is not None and w.title() != title:
                continue
            if viewable and not w.winfo_viewable():
                continue
            return w
        return None

    @staticmethod
    def descendants(widget, cls=None):
        out = []
        stack = list(widget.winfo_children())
        while stack:
            w = stack.pop(0)
            if cls is None or isinstance(w, cls):
                out.append(w)
            stack.extend(w.winfo_children())
        return out

    def find_button(self, window, text):
        import customtkinter as ctk

        for b in self.descendants(window, ctk.CTkButton):
            if b.cget("text") == text:
                return b
        raise LookupError(f"no button {text!r} in {window}")

    # ------------------------------------------------------------ real input

    def neutral_input(self):
        """Starts a test from the same input state: the keyboard focus follows the pointer
        (PointerRoot, as the server starts), and the pointer rests in the screen's far corner,
        outside every window. A window that held the X focus in an earlier test, or a pointer left
        over one, would otherwise decide where keys go and how new windows take the focus."""
        import ctypes
        import ctypes.util

        xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = xlib.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError(f"cannot open display {self.display}")
        try:
            pointer_root, revert_to_pointer_root, current_time = 1, 1, 0
            xlib.XSetInputFocus(dpy, pointer_root, revert_to_pointer_root, current_time)
        finally:
            xlib.XCloseDisplay(dpy)
        width, height = self.root.winfo_screenwidth(), self.root.winfo_screenheight()
        self.move_pointer(width - 1, height - 1)
        self.pump(0.05)

    def move_pointer(self, x, y):
        # `mousemove --sync` waits for the pointer to move: never ask it to stay where it is.
        if self.root.winfo_pointerxy() != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["xdotool", *map(str, args)], check=True, env=env, timeout=20,
                       stdout=subprocess.DEVNULL)

    def click(self, widget, dx=None, dy=None):
        """Moves the pointer onto the widget (its centre, or dx, dy from its top left) and clicks."""
        widget.update_idletasks()
        x = widget.winfo_rootx() + (widget.winfo_width() // 2 if dx is None else dx)
        y = widget.winfo_rooty() + (widget.winfo_height() // 2 if dy is None else dy)
        self.move_pointer(x, y)
        self.xdotool("click", "1")

    def type_text(self, text):
        self.xdotool("type", "--delay", "15", text)

    def key(self, *keys):
        self.xdotool("key", *keys)

    # ------------------------------------------------------------ screenshots

    def screenshot(self, name, widget=None):
        """Saves a PNG of the widget's area (the whole screen without one); returns its path."""
        from PIL import ImageGrab

        os.makedirs(SCREENSHOT_DIR, exist_ok=True)
        bbox = None
        if widget is not None:
            widget.update_idletasks()
            x, y = widget.winfo_rootx(), widget.winfo_rooty()
            bbox = (x, y, x + widget.winfo_width(), y + widget.winfo_height())
        image = ImageGrab.grab(bbox=bbox, xdisplay=self.display)
        path = os.path.join(SCREENSHOT_DIR, name if name.endswith(".png") else name + ".png")
        image.save(path)
        return path

    # ------------------------------------------------------------ callback errors

    def take_errors(self):
        """The errors that escaped Tk callbacks since the test began; they count as claimed."""
        errors = list(self.session.callback_errors)
        self.session.callback_errors.clear()
        return errors


def format_errors(errors):
    return "\n".join("".join(traceback.format_exception(e)) for e in errors)
