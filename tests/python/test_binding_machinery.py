"""The shared machinery every operation is built on: argument binding, defaults, the error
wrapper, printing, number texts and Ctrl-C polling."""
import functools
import inspect
import math
import os
import pydoc
import signal
import subprocess

import numpy as np
import pytest

import library._bindtest as bt
import library.function as fn


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: bt.passthrough(), "passthrough() takes at least 1 positional argument (0 given)"),
        (lambda: bt.passthrough(1, 2, 3, 4), "passthrough() takes at most 3 positional arguments (4 given)"),
        (lambda: bt.two_required(1), "two_required() takes exactly 2 positional arguments (1 given)"),
        (lambda: bt.two_required(b=1), "two_required() takes exactly 2 positional arguments (0 given)"),
        (lambda: bt.two_required(1, 2, 3), "two_required() takes exactly 2 positional arguments (3 given)"),
        (lambda: bt.passthrough(b=1), "passthrough() takes at least 1 positional argument (0 given)"),
        (lambda: bt.passthrough(1, a=2), "passthrough() got multiple values for keyword argument 'a'"),
        (lambda: bt.passthrough(1, z=2), "passthrough() got an unexpected keyword argument 'z'"),
        (lambda: bt.typed(b"x"), "Argument 'data' has incorrect type (expected str, got bytes)"),
        (lambda: bt.typed("x", None), "Argument 'mode' has incorrect type (expected str, got NoneType)"),
    ],
)
def test_binding_failures_are_plain_type_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
    assert type(info.value) is TypeError


def test_keyword_that_is_not_text_is_refused():
    with pytest.raises(TypeError, match="keywords must be strings"):
        bt.passthrough(**{"a": 1, 1: 2})


def test_positional_and_keyword_binding_agree():
    assert bt.passthrough(1, 2, 3) == (1, 2, 3)
    assert bt.passthrough(c=3, b=2, a=1) == (1, 2, 3)
    assert bt.passthrough(1, c=3) == (1, bt.SHARED, 3)


def test_text_parameters_refuse_subclasses():
    class Text(str):
        pass

    with pytest.raises(TypeError, match=r"expected str, got Text"):
        bt.typed(Text("x"))
    assert bt.typed("x") == ("x", "w")


def test_defaults_are_made_once_and_shared():
    first = bt.passthrough(1)[1]
    second = bt.passthrough(2)[1]
    assert first is second is bt.SHARED


def test_the_signature_shows_the_registered_defaults():
    sig = inspect.signature(bt.defaults)
    given = dict(zip(sig.parameters, bt.defaults("a")))
    assert list(sig.parameters) == ["a", "none", "flag", "count", "ratio", "text", "raw", "pair", "one", "items",
                                    "array", "nan", "in_tuple"]
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in sig.parameters.values())
    assert sig.parameters["a"].default is inspect.Parameter.empty
    for name, p in list(sig.parameters.items())[1:]:
        if name in ("array", "nan", "in_tuple"):
            # No literal makes these: the signature says there is a default, not which.
            assert repr(p.default) == "...", name
        else:
            # The very object (non-ASCII text, nested and one-element tuples included).
            assert p.default is given[name], name
    assert str(sig) == ("(a, none=None, flag=False, count=-3, ratio=1e-05, text=\"\u66f2 'q'\\n\", "
                        "raw=b'\\x00b', pair=(0, (1.5, 'x')), one=(7,), items=[1, None], array=..., nan=..., "
                        "in_tuple=...)")
    assert bt.defaults.__doc__ is None  # no doc text of its own


def test_help_heads_an_operation_with_its_own_name():
    text = pydoc.render_doc(bt.defaults, renderer=pydoc.plaintext).splitlines()
    assert text[0] == "Python Library Documentation: function defaults in module library._bindtest"
    assert text[2] == "defaults" + str(inspect.signature(bt.defaults))


def test_wrapped_error_text_context_and_no_cause():
    original = ValueError("bad value")
    with pytest.raises(RuntimeError) as info:
        bt.raise_exc(original)
    err = info.value
    assert type(err) is RuntimeError
    assert str(err) == "Error in 'raise_exc': \n bad value"
    assert err.__cause__ is None
    assert err.__context__ is original
    assert err.__suppress_context__ is False


@pytest.mark.parametrize("error", [KeyError(), MemoryError(), ValueError("")])
def test_wrapped_error_without_text_is_named_by_its_kind(error):
    # No message ends with nothing after the line feed: the error's kind stands for its text.
    with pytest.raises(RuntimeError) as info:
        bt.raise_exc(error)
    assert str(info.value) == f"Error in 'raise_exc': \n {type(error).__name__}"
    assert info.value.__context__ is error


def test_key_error_text_is_the_quoted_key():
    with pytest.raises(RuntimeError) as info:
        bt.raise_exc(KeyError("start_angle"))
    assert str(info.value) == "Error in 'raise_exc': \n 'start_angle'"


def test_context_is_the_caught_error_even_inside_a_hosts_handler():
    original = ValueError("inner")
    try:
        raise LookupError("host's own")
    except LookupError:
        with pytest.raises(RuntimeError) as info:
            bt.raise_exc(original)
    assert info.value.__context__ is original


def test_nested_wrapped_failures_carry_prefixes_in_calling_order():
    def level3():
        bt.raise_exc(ZeroDivisionError("division by zero"))

    def level2():
        bt.call_wrapped(level3)

    with pytest.raises(RuntimeError) as info:
        bt.call_wrapped(level2)
    assert str(info.value) == (
        "Error in 'call_wrapped': \n Error in 'call_wrapped': \n Error in 'raise_exc': \n division by zero"
    )
    assert info.value.__cause__ is None
    assert isinstance(info.value.__context__, RuntimeError)


@pytest.mark.parametrize("exc_type", [KeyboardInterrupt, SystemExit, GeneratorExit])
def test_errors_outside_the_exception_family_pass_unchanged(exc_type):
    original = exc_type()
    with pytest.raises(exc_type) as info:
        bt.raise_exc(original)
    assert info.value is original


def test_keyboard_interrupt_raised_by_python_code_inside_a_wrapped_operation():
    def interrupted():
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        bt.call_wrapped(interrupted)


@pytest.mark.parametrize(
    "kind, exc_type",
    [
        ("value", ValueError),
        ("index", IndexError),
        ("zerodiv", ZeroDivisionError),
        ("overflow", OverflowError),
        ("memory", MemoryError),
        ("type", TypeError),
        ("linalg", np.linalg.LinAlgError),
        ("runtime", RuntimeError),
    ],
)
def test_native_errors_go_through_the_wrapper_and_keep_their_type_unwrapped(kind, exc_type):
    with pytest.raises(RuntimeError) as info:
        bt.raise_core(kind, "native text")
    assert str(info.value) == "Error in 'raise_core': \n native text"
    assert type(info.value.__context__) is exc_type
    with pytest.raises(exc_type, match="native text"):
        bt.raise_core_unwrapped(kind, "native text")


def test_other_native_exceptions_are_wrapped_too():
    with pytest.raises(RuntimeError) as info:
        bt.raise_std("logic")
    assert str(info.value) == "Error in 'raise_std': \n logic"


class EqualToAll:
    def __eq__(self, other):
        return True

    __hash__ = object.__hash__


def test_the_modules_own_attribute_is_the_recorded_object_itself():
    try:
        bt.PROBE = EqualToAll()
        bt.record_own("PROBE")
        assert bt.is_own(bt.PROBE)
        assert not bt.is_own(EqualToAll())  # equal is not the same: a replacement is called
        # Replaced, with no reference left but the record's: no new object takes over its address.
        bt.PROBE = None
        assert not any(bt.is_own(EqualToAll()) for _ in range(1000))
        # Recorded again, as a module executed once more records: the new object is the own one.
        bt.PROBE = EqualToAll()
        bt.record_own("PROBE")
        assert bt.is_own(bt.PROBE)
    finally:
        del bt.PROBE


def test_printing_goes_through_the_current_sys_stdout(capsys):
    bt.print_text("创建目录: x")
    assert capsys.readouterr().out == "创建目录: x\n"


@pytest.mark.parametrize(
    "value",
    [0.0, -0.0, 2.0, -0.00004, 0.00005, 0.03125, 0.09375, 1.00005, 2.675, 1e22, 123456.78905,
     -1e-300, 5e-5, math.pi, float("nan"), -float("nan"), float("inf"), -float("inf")],
)
def test_four_decimals_match_the_runtime(value):
    assert bt.format_fixed(value) == format(value, ".4f")
    assert bt.format_fixed(value, 6) == format(value, ".6f")


def test_float_repr_matches_the_runtime():
    rng = np.random.default_rng(7)
    values = list(rng.standard_normal(200) * 10.0 ** rng.integers(-12, 20, 200))
    values += [0.1, 1e16, 1e-5, 1e-4, 123.0, 1e15 + 0.5, float("nan"), float("inf"), -0.0]
    for v in values:
        assert bt.float_repr(float(v)) == repr(float(v))


@pytest.mark.parametrize("value", [float("nan"), float("inf"), -1.0, 1e12])
def test_guarded_counts_fail_clearly(value):
    with pytest.raises(RuntimeError, match=r"^Error in 'checked_count': \n point count"):
        bt.checked_count(value)
    assert bt.checked_count(12.0) == 12


class Stop(BaseException):
    """Outside the Exception family, like KeyboardInterrupt."""


def spin_armed(arm):
    bt.spin(20.0, arm)  # the timer is armed from inside the running loop


def fit_arcs_armed(arm):
    # Coordinates beyond 1e100 leave the arc scan without its shortcuts: it runs for many seconds.
    t = np.linspace(0, 5, 3000)
    points = np.column_stack([1e120 * np.cos(t), 1e120 * np.sin(t)])
    arm()  # the points are made first: only the call itself lies ahead of the alarm
    fn.fit_arcs(points, 1e-4)


@pytest.mark.parametrize("exc_type", [TimeoutError, ValueError, KeyboardInterrupt, SystemExit, Stop])
@pytest.mark.parametrize("run", [spin_armed, fit_arcs_armed], ids=["spin", "fit_arcs"])
def test_errors_raised_by_signal_handlers_in_native_loops_are_wrapped_as_the_family_says(exc_type, run):
    # The usual time limit: a SIGALRM handler that raises. Its error reaches the operation while
    # a native loop polls, and is wrapped (or not) like any error raised inside the body.
    def handler(signum, frame):
        raise exc_type("time is up")

    old = signal.signal(signal.SIGALRM, handler)
    arm = functools.partial(signal.setitimer, signal.ITIMER_REAL, 0.2)
    try:
        if issubclass(exc_type, Exception):
            with pytest.raises(RuntimeError, match=r"^Error in '(spin|fit_arcs)': \n time is up$") as info:
                run(arm)
            assert type(info.value.__context__) is exc_type and info.value.__cause__ is None
        else:
            with pytest.raises(exc_type, match="time is up"):
                run(arm)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)


@pytest.mark.parametrize(
    "call, words",
    [
        ("fn.redistribute_points_equally(circle, 40_000_001)", "40000000 evenly spaced values (306 MiB)"),
        ("fn.generate_contour_points(circle, 1.0, 1 / 39_999_999)", "40000000 evenly spaced values (306 MiB)"),
    ],
)
def test_failed_native_allocations_say_what_they_were_for(fresh_python, call, words):
    # The address space is capped a little above what the interpreter holds, so the first large
    # native allocation fails. A bare std::bad_alloc said nothing about it.
    child = fresh_python(
        f"""
        import resource
        import numpy as np
        import library.function as fn
        t = np.linspace(0, 2 * np.pi, 100, endpoint=False)
        circle = np.column_stack([np.cos(t), np.sin(t)])
        with open("/proc/self/status") as status:
            size = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (size + (64 << 20), size + (64 << 20)))
        try:
            {call}
        except RuntimeError as e:
            print(type(e.__context__).__name__, str(e), sep="|")
        """
    )
    assert child.returncode == 0, child.stderr
    kind, message = child.stdout.rstrip("\n").split("|")
    assert kind == "MemoryError" and message.endswith(f"\n not enough memory for {words}"), child.stdout


@pytest.mark.parametrize(
    "spin",
    [
        bt.spin,  # a long loop holding the interpreter lock
        bt.spin_parallel,  # a loop on several threads without the lock; its calling thread polls
    ],
)
def test_ctrl_c_reaches_a_long_native_loop(spin):
    # The signal must come from outside the process: the operation does not return to Python.
    # It is sent only once the operation reports that its loop starts (a plain write, no Python
    # code after it), so only the loop's own polling can turn it into the KeyboardInterrupt; the
    # loop would run for far longer than any delay of a loaded machine.
    read_end, write_end = os.pipe()
    killer = subprocess.Popen(["sh", "-c", f"read -r _ && kill -INT {os.getpid()}"], stdin=read_end)
    os.close(read_end)
    try:
        with pytest.raises(KeyboardInterrupt):
            spin(120.0, functools.partial(os.write, write_end, b"running\n"))
    finally:
        os.close(write_end)
        killer.wait()
    assert killer.returncode == 0
