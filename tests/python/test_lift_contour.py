"""lift_polar_to_cartesian: a table of (angle, lift) rows turned into a closed contour."""
import numpy as np
import pytest

import library.function as fn
from support.references import reference_lift

PREFIX = "Error in 'lift_polar_to_cartesian': \n "


def rows(angles, lift):
    angles = np.asarray(angles, dtype=np.float64)
    return np.column_stack((angles, lift(angles)))


def cam(a):
    return 2.0 + np.cos(np.radians(a)) ** 2


def ends_at_300_and_minus_30(difference):
    """0..300 and -30..-1; the lift at 300 is 0, at -30 it is `difference`."""
    pos = rows(np.arange(0, 301), lambda a: 0.5 - a / 600)
    neg = rows(np.arange(-30, 0), lambda a: difference - (a + 30) / 100)
    return np.concatenate([pos, neg])


CASES = {
    "0..300": (rows(np.arange(0, 301), cam), {}, 301 + 599),
    "-60..-1": (rows(np.arange(-60, 0), cam), {"base_radius": 10}, 60 + 2999),
    "gap just under": (ends_at_300_and_minus_30(0.000999), {}, 331 + 299),
    "gap at threshold": (ends_at_300_and_minus_30(0.001), {}, 331),
    "ends at 359.95": (rows(np.arange(0, 7200) * 0.05, cam), {"base_radius": 1.5}, 7200),
    "empty": (np.zeros((0, 2)), {"base_radius": 25.0}, 3599),
    "unordered": (np.array([[-10.0, 9], [20, 9], [5, 1], [-20, 1], [100, 3]]), {"interpolation_step": 1}, 5),
    "scale 2": (rows(np.arange(0, 721, 2), cam), {"angle_scale": 2}, 360 + 9),
    "scale 0": (rows(np.arange(0, 10), cam), {"angle_scale": 0, "base_radius": 3}, 3599),
    "clockwise": (rows(np.arange(0, 360), lambda a: 5 - np.abs(a - 10) / 100), {"clockwise": True}, 360),
    "nan rows": (np.array([[0, 1], [10, 5], [np.nan, 0], [-10, np.nan], [-20, 5]]), {}, 4 + 3299),
    "int table": (np.array([[0, 5], [90, 4], [-90, 4]]), {"base_radius": 2, "interpolation_step": 45}, 6),
}


@pytest.mark.parametrize("name", list(CASES))
def test_against_the_steps(name):
    table, kwargs, count = CASES[name]
    before = table.copy()
    got = fn.lift_polar_to_cartesian(table, **kwargs)
    want, _ = reference_lift(table, **kwargs)
    assert np.array_equal(table, before, equal_nan=True)
    assert isinstance(got, tuple) and len(got) == 5
    contour = got[0]
    assert contour.dtype == np.float64 and contour.shape == (count, 2)
    np.testing.assert_allclose(contour, want[0], rtol=1e-13, atol=1e-12)
    for value, expected in zip(got[1:], want[1:]):
        assert type(value) is np.float64 and (value == expected or np.isnan(value) and np.isnan(expected))


def polar_angles(contour):
    return np.degrees(np.arctan2(contour[:, 1], contour[:, 0])) % 360


def test_a_table_up_to_300_is_closed_at_its_last_lift():
    table = rows(np.arange(0, 301), cam)
    contour, *_ = fn.lift_polar_to_cartesian(table, 1.0, 50)
    fill = contour[301:]
    assert len(fill) == 599
    np.testing.assert_allclose(np.hypot(fill[:, 0], fill[:, 1]), 50 + cam(300.0), rtol=1e-14)
    np.testing.assert_allclose(polar_angles(fill), np.arange(300.1, 360, 0.1)[:599], atol=1e-9)
    assert polar_angles(fill)[[0, -1]] == pytest.approx([300.1, 359.9])


def test_a_negative_table_is_filled_from_the_step_at_its_first_lift():
    table = rows(np.arange(-60, 0), lambda a: 1 + a / 1000)
    contour, *_ = fn.lift_polar_to_cartesian(table, interpolation_step=0.5)
    fill = contour[:-60]   # the fill comes first: there is no positive part
    assert polar_angles(fill)[[0, -1]] == pytest.approx([0.5, 299.5])
    np.testing.assert_allclose(np.hypot(fill[:, 0], fill[:, 1]), 1 - 60 / 1000, rtol=1e-14)


def test_the_gap_is_bridged_only_below_the_threshold():
    under = fn.lift_polar_to_cartesian(ends_at_300_and_minus_30(0.000999), base_radius=10)[0]
    at = fn.lift_polar_to_cartesian(ends_at_300_and_minus_30(0.001), base_radius=10)[0]
    assert len(under) - len(at) == 299
    assert polar_angles(under[301:600])[[0, -1]] == pytest.approx([300.1, 329.9])
    # No fill: the step is never read.
    assert len(fn.lift_polar_to_cartesian(ends_at_300_and_minus_30(0.001), interpolation_step="x")[0]) == 331


def test_an_empty_table_is_the_base_circle():
    contour, max_d, max_a, min_d, min_a = fn.lift_polar_to_cartesian(np.empty((0, 2)), base_radius=12)
    assert contour.shape == (3599, 2)
    np.testing.assert_allclose(np.hypot(contour[:, 0], contour[:, 1]), 12, rtol=1e-15)
    assert (max_d, max_a, min_d, min_a) == (0, 0.1, 0, 0.1)


def test_a_constant_lift_lies_on_its_exact_circle():
    table = rows(np.arange(-180, 150, 0.5), lambda a: np.full_like(a, 3.0))
    contour, max_d, _, min_d, _ = fn.lift_polar_to_cartesian(table, base_radius=40.0, interpolation_step=0.25)
    np.testing.assert_allclose(np.hypot(contour[:, 0], contour[:, 1]), 43.0, rtol=1e-15)
    assert max_d == min_d == 3.0
    # The output runs once round by ascending angle: positive part, fill, wrapped negative part.
    assert np.all(np.diff(np.unwrap(np.radians(polar_angles(contour)))) > 0)


@pytest.mark.parametrize("clockwise, kept", [
    (False, {0.0: 1.0, 10.0: 3.0}),     # 360 dropped, -360 at 0
    (True, {0.0: 2.0, 350.0: 3.0}),     # 360 at 0, -360 dropped
])
def test_full_turn_rows_both_ways(clockwise, kept):
    table = np.array([[-360.0, 1.0], [360.0, 2.0], [10.0, 3.0], [400.0, 9.0], [-361.0, 9.0]])
    contour, max_d, max_a, min_d, min_a = fn.lift_polar_to_cartesian(table, base_radius=0, clockwise=clockwise,
                                                                      interpolation_step=1e9)
    assert contour.shape == (2, 2)
    got = {round(a, 9) % 360: r for a, r in zip(polar_angles(contour), np.hypot(contour[:, 0], contour[:, 1]))}
    assert got == pytest.approx(kept)
    assert (max_d, max_a) == (3.0, max(kept, key=kept.get))


def test_clockwise_mirrors_and_reports_extremes_in_the_output_frame():
    table = rows(np.arange(0, 360), lambda a: 5 - np.abs(a - 10) / 100)
    ccw = fn.lift_polar_to_cartesian(table, base_radius=20)
    cw = fn.lift_polar_to_cartesian(table, base_radius=20, clockwise=1)
    assert (ccw[1], ccw[2]) == (5.0, 10.0)
    assert (cw[1], cw[2]) == (5.0, 350.0)
    # Row 10 of the table (10 degrees) lies at 350 degrees in the clockwise contour.
    assert polar_angles(cw[0][[10]])[0] == pytest.approx(350.0)
    np.testing.assert_allclose(cw[0][10], ccw[0][10] * [1, -1], atol=1e-12)


def test_ties_report_the_first_row_in_output_order():
    # -10 comes first in the input but its row lands after the positive part.
    table = np.array([[-10.0, 9.0], [20.0, 9.0], [5.0, 1.0], [-20.0, 1.0]])
    _, max_d, max_a, min_d, min_a = fn.lift_polar_to_cartesian(table, interpolation_step=1000)
    assert (max_d, max_a, min_d, min_a) == (9.0, 20.0, 1.0, 5.0)


def test_angle_scale_zero_gives_the_empty_table_result():
    got = fn.lift_polar_to_cartesian(rows(np.arange(0, 10), cam), 0, 3)
    empty = fn.lift_polar_to_cartesian(np.zeros((0, 2)), 1.0, 3)
    assert np.array_equal(got[0], empty[0]) and got[1:] == empty[1:]


BAD_INPUT = [
    (np.zeros((4, 1)), {}, IndexError),
    (np.zeros(4), {}, IndexError),
    ([[0.0, 1.0]], {}, TypeError),
    (np.zeros((4, 2)), {"angle_scale": "2"}, TypeError),
    (rows(np.arange(0, 301), cam), {"interpolation_step": 0}, ZeroDivisionError),
    (rows(np.arange(0, 301), cam), {"interpolation_step": float("nan")}, ValueError),
    (rows(np.arange(0, 301), cam), {"interpolation_step": 1e-9}, ValueError),  # far too many fill points
    (np.zeros((0, 2)), {"interpolation_step": 360}, ValueError),               # no row at all
    (rows(np.arange(0, 10), cam), {"base_radius": "1"}, TypeError),
]


@pytest.mark.parametrize("table, kwargs, context_type", BAD_INPUT)
def test_bad_input_is_wrapped_and_the_input_unchanged(table, kwargs, context_type):
    before = np.array(table, copy=True)
    with pytest.raises(RuntimeError) as excinfo:
        fn.lift_polar_to_cartesian(table, **kwargs)
    err = excinfo.value
    assert err.__cause__ is None and type(err.__context__) is context_type
    assert str(err) == PREFIX + str(err.__context__)
    assert np.array_equal(np.asarray(table), before)


def test_arguments_bind_like_a_function():
    table = rows(np.arange(0, 360), cam)
    a = fn.lift_polar_to_cartesian(table, 1.0, 5, 0.1, False)
    b = fn.lift_polar_to_cartesian(clockwise=False, interpolation_step=0.1, base_radius=5, angle_scale=1.0,
                                   polar_coords=table)
    assert np.array_equal(a[0], b[0]) and a[1:] == b[1:]
    for call in (lambda: fn.lift_polar_to_cartesian(),
                 lambda: fn.lift_polar_to_cartesian(table, 1, 0, 0.1, False, 6),
                 lambda: fn.lift_polar_to_cartesian(table, scale=2)):
        with pytest.raises(TypeError):
            call()
    assert fn.lift_polar_to_cartesian.__doc__.startswith("将极坐标转换为笛卡尔坐标，考虑角度比例系数、基圆半径、插值间隔和角度方向，")
