"""Loading library.function: imports, the numpy alias and the namespace."""
import collections
import datetime
import json
import math
import os
import re
import subprocess
import warnings

import ezdxf
import geomdl.BSpline
import numpy as np
import openpyxl
import pytest
import scipy.integrate
import scipy.interpolate
import scipy.signal

import library.function as fn


def test_namespace_binds_the_listed_names():
    expected = {
        "np": np,
        "ezdxf": ezdxf,
        "math": math,
        "splprep": scipy.interpolate.splprep,
        "splev": scipy.interpolate.splev,
        "UnivariateSpline": scipy.interpolate.UnivariateSpline,
        "interp1d": scipy.interpolate.interp1d,
        "cumulative_trapezoid": scipy.integrate.cumulative_trapezoid,
        "medfilt": scipy.signal.medfilt,
        "BSpline": geomdl.BSpline,
        "load_workbook": openpyxl.load_workbook,
        "re": re,
        "subprocess": subprocess,
        "os": os,
        "json": json,
        "OrderedDict": collections.OrderedDict,
        "datetime": datetime.datetime,
    }
    for name, obj in expected.items():
        assert getattr(fn, name) is obj, name


def test_numpy_float_alias_is_float64_process_wide():
    assert np.float is np.float64


def test_alias_is_set_before_the_other_imports(fresh_python):
    result = fresh_python(
        """
        import sys
        import numpy
        seen = {}

        class Watch:
            def find_spec(self, name, path=None, target=None):
                if name in ("ezdxf", "scipy.interpolate", "geomdl", "openpyxl") and name not in seen:
                    seen[name] = getattr(numpy, "float", None) is numpy.float64
                return None

        for mod in [m for m in list(sys.modules) if m.split(".")[0] in ("ezdxf", "scipy", "geomdl", "openpyxl")]:
            del sys.modules[mod]
        sys.meta_path.insert(0, Watch())
        import library.function
        print(sorted(seen.items()))
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == str(
        sorted({"ezdxf": True, "geomdl": True, "openpyxl": True, "scipy.interpolate": True}.items())
    )


def test_failed_import_reaches_the_importer_with_its_own_error(fresh_python):
    result = fresh_python(
        """
        import sys
        sys.modules["openpyxl"] = None
        try:
            import library.function
        except BaseException as e:
            print(type(e).__name__, "|", e)
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("ModuleNotFoundError | import of openpyxl halted")


def test_operations_are_module_attributes_with_their_names():
    for name in ("create_dxf", "remove_leading_whitespace", "write_string_to_file"):
        op = getattr(fn, name)
        assert op.__name__ == name
        assert callable(op)


# ---------------------------------------------------------------- one rule for point arrays

_T = np.linspace(0, 6, 50)
_CIRCLE = np.column_stack([np.cos(_T), np.sin(_T)])

POINT_OPERATIONS = {
    "sort_points": (lambda a: fn.sort_points(a), "points"),
    "redistribute_points_equally": (lambda a: fn.redistribute_points_equally(a, 10), "points"),
    "redistribute_points_equally_open": (lambda a: fn.redistribute_points_equally_open(a, 10), "points"),
    "sort_points_x": (lambda a: fn.sort_points_x(a), "points"),
    "sort_points_auto": (lambda a: fn.sort_points_auto(a), "points"),
    "add_point_if_missing": (lambda a: fn.add_point_if_missing(a, 0.5), "curve_points"),
    "generate_contour_points": (lambda a: fn.generate_contour_points(a, 0.1, 0.1), "points"),
    "generate_polar_contour_points": (lambda a: fn.generate_polar_contour_points(a, 0.1, 0.1), "points"),
    "smooth_curve": (lambda a: fn.smooth_curve(a, 0.5), "points"),
    "ensure_x_axis_positive_y0": (lambda a: fn.ensure_x_axis_positive_y0(a), "points"),
    "fit_circle_least_squares": (lambda a: fn.fit_circle_least_squares(a), "points"),
    "calculate_fit_error": (lambda a: fn.calculate_fit_error(a, 0, 0, 1), "points"),
    "fit_line": (lambda a: fn.fit_line(a), "points"),
    "calculate_line_fit_error": (lambda a: fn.calculate_line_fit_error(a, 0, 0), "points"),
    "fit_arcs": (lambda a: fn.fit_arcs(a, 0.01), "points"),
    "create_dxf": (lambda a: fn.create_dxf(a, os.devnull), "points"),
}
UNWRAPPED = {"fit_line", "calculate_line_fit_error"}


@pytest.mark.parametrize("name", POINT_OPERATIONS)
@pytest.mark.parametrize(
    "values, dtype",
    [
        (_CIRCLE + 1e-3j, "complex128"),  # the imaginary part was dropped with a warning, or the
        (_CIRCLE.astype(np.complex64), "complex64"),  # complex rows came back ordered by real part
        (_CIRCLE.astype(object), "object"),
        (_CIRCLE.astype(str), "<U32"),  # text was read as numbers
    ],
    ids=["complex", "complex64", "object", "text"],
)
def test_point_operations_refuse_complex_and_non_numeric_arrays(name, values, dtype):
    call, parameter = POINT_OPERATIONS[name]
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # and nothing is converted with a warning first
        if name in UNWRAPPED:
            with pytest.raises(TypeError, match=rf"^{parameter} must hold real numbers, not {dtype}$"):
                call(values.copy())
        else:
            with pytest.raises(RuntimeError) as info:
                call(values.copy())
            assert str(info.value) == f"Error in '{name}': \n {parameter} must hold real numbers, not {dtype}"
            assert type(info.value.__context__) is TypeError
