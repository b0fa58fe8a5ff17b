"""Loading library.function: imports, the numpy alias and the namespace."""
import collections
import datetime
import json
import math
import os
import re
import subprocess

import ezdxf
import geomdl.BSpline
import numpy as np
import openpyxl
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
