"""What an editor, `help()` and `inspect` show of the package: a signature and a doc text for
every callable of the seven modules, and type stubs that match the operations the extension
modules define (names, parameters, defaults, doc texts)."""
import ast
import importlib
import inspect
import json
import os
import pydoc
import re
from importlib import metadata

import pytest

import library

EXTENSIONS = ["function", "scopeview", "lobetrace", "wheelpass", "shelfbook"]
STAND_INS = ["quarvel_encryption", "messagebox_view"]
# What the host calls of the stand-ins; their other functions are helpers.
STAND_IN_INTERFACE = {
    "quarvel_encryption": {"_get_app_base_path", "_find_protector_exe", "_run_encryption_process"},
    "messagebox_view": {"BaseCTkMessageBox"},
}
STUB_DIR = os.path.join(os.path.dirname(__file__), "..", "..", "library")


def module(name):
    return importlib.import_module("library." + name)


def own_callables(mod):
    """The callables a module defines itself (not the packages and names it imports)."""
    return {name: obj for name, obj in vars(mod).items()
            if callable(obj) and not name.startswith("__") and getattr(obj, "__module__", None) == mod.__name__}


def sections(doc):
    """numpydoc sections of a doc text: title -> its lines (underlined titles only)."""
    lines = doc.splitlines()
    found, current = {}, None
    for i, line in enumerate(lines):
        if i + 1 < len(lines) and line.strip() and re.fullmatch(r"-{3,}", lines[i + 1].strip()) \
                and len(lines[i + 1].strip()) == len(line.strip()):
            current = line.strip()
            found[current] = []
        elif current is not None and not re.fullmatch(r"-{3,}", line.strip()):
            found[current].append(line)
    return found


def documented_parameters(doc):
    """The names the Parameters section documents, in order (entries at the section's indent)."""
    entries = sections(doc).get("Parameters", [])
    indent = min((len(line) - len(line.lstrip()) for line in entries if line.strip()), default=0)
    return [re.match(r"\s*(\w+)", line).group(1) for line in entries
            if line.strip() and len(line) - len(line.lstrip()) == indent]


CALLABLES = [(name, op_name) for name in EXTENSIONS + STAND_INS for op_name in sorted(own_callables(module(name)))]


def test_every_module_has_callables_and_a_doc_text():
    assert library.__doc__ and "stand-in" in library.__doc__
    for name in EXTENSIONS + STAND_INS:
        mod = module(name)
        assert own_callables(mod), name
        assert mod.__doc__ and len(mod.__doc__.splitlines()) > 3, name


def test_the_modules_are_reached_from_the_package_as_the_readme_writes_it(fresh_python):
    # `import library`, then `help(library.function)`: each module is imported when it is first
    # reached, so importing the package itself imports none of them (and stays quick).
    result = fresh_python("""
        import io, pydoc, sys
        import library
        print(sorted(m for m in sys.modules if m.startswith("library.")))
        for name in %r:
            text = pydoc.render_doc(getattr(library, name), renderer=pydoc.plaintext)
            assert getattr(library, name) is sys.modules["library." + name], name
            assert text.splitlines()[0] == "Python Library Documentation: module library." + name + " in library", name
        assert set(%r) <= set(dir(library))
        help(library.function.fit_arcs)
        try:
            library.no_such_module
        except AttributeError as e:
            print(e)
        print(sys.modules.get("library.no_such_module"))
    """ % (EXTENSIONS + STAND_INS, EXTENSIONS + STAND_INS))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "[]"
    assert "fit_arcs(points, max_error)" in result.stdout
    assert lines[-2:] == ["module 'library' has no attribute 'no_such_module'", "None"]


def test_a_star_import_binds_every_module(fresh_python):
    result = fresh_python("""
        import sys
        from library import *
        for name in %r:
            assert globals()[name] is sys.modules["library." + name], name
        print("ok")
    """ % (EXTENSIONS + STAND_INS,))
    assert result.returncode == 0 and result.stdout == "ok\n", result.stderr


def test_a_stand_in_the_host_put_in_place_is_the_one_the_package_gives(fresh_python):
    result = fresh_python("""
        import sys, types
        host = types.ModuleType("library.quarvel_encryption")
        sys.modules["library.quarvel_encryption"] = host
        import library
        import library.wheelpass
        assert library.quarvel_encryption is host
        print("ok")
    """)
    assert result.returncode == 0 and result.stdout == "ok\n", result.stderr


@pytest.mark.parametrize("module_name, op_name", CALLABLES)
def test_signature_and_doc_text(module_name, op_name):
    op = getattr(module(module_name), op_name)
    sig = inspect.signature(op)
    doc = inspect.getdoc(op)
    assert doc, f"{module_name}.{op_name} has no doc text"
    if module_name in STAND_INS and op_name not in STAND_IN_INTERFACE[module_name]:
        return  # a helper of the stand-in: a doc text is enough
    params = [p for p in sig.parameters.values() if p.kind not in (p.VAR_POSITIONAL, p.VAR_KEYWORD)]
    if module_name in EXTENSIONS:
        # Every parameter of an operation binds by position or by keyword.
        assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in sig.parameters.values())
    found = sections(doc)
    # A class says what its instance holds where a function says what it returns.
    result = "Attributes" if inspect.isclass(op) else "Returns"
    assert result in found and "Raises" in found, f"{op_name}: sections {sorted(found)}"
    if params:
        assert documented_parameters(doc) == [p.name for p in params]


@pytest.mark.parametrize("op, shown", [
    ("fit_arcs", "fit_arcs(points, max_error)"),
    ("write_string_to_file", "write_string_to_file(data, filename, mode='w', encoding='utf-8')"),
    ("load_dxf_curve", "load_dxf_curve(filename, offset=..., segment_length=0.01)"),
    ("generate_polar_contour_points",
     "generate_polar_contour_points(points, contour_distance=0.1, point_spacing=0.01, center_point=(0, 0))"),
])
def test_help_shows_the_call(op, shown):
    import library.function as fn

    text = pydoc.render_doc(getattr(fn, op), renderer=pydoc.plaintext)
    # The header line is the call itself: the operation's own name, a default without a literal as `...`.
    assert text.splitlines()[:3] == [f"Python Library Documentation: function {op} in module library.function", "",
                                     shown]
    assert "Parameters" in text and getattr(fn, op).__doc__.splitlines()[0] in text


@pytest.mark.parametrize("module_name, op_name", [c for c in CALLABLES if c[0] in EXTENSIONS])
def test_help_heads_every_operation_with_its_call(module_name, op_name):
    op = getattr(module(module_name), op_name)
    header = pydoc.render_doc(op, renderer=pydoc.plaintext).splitlines()[2]
    assert header == op_name + str(inspect.signature(op))
    assert "Ellipsis" not in header


def test_a_callable_handed_back_is_headed_with_its_name():
    import numpy as np

    import library.function as fn

    t = np.linspace(0, 2 * np.pi, 60, endpoint=False)
    record = fn.fit_cam_curve(np.column_stack([np.cos(t), np.sin(t)]))
    header = pydoc.render_doc(record["fit_function"], renderer=pydoc.plaintext).splitlines()[2]
    assert header == "fit_function(t_eval)"


def test_the_main_road_has_its_parameters_shown():
    import library.lobetrace as lt
    import library.wheelpass as wp

    assert str(inspect.signature(lt.lobetrace)) == (
        "(dxf_path, save_path, segment_length, points_num, wheel_dia, wheel_dia_fix, fit_arc_choice_index=0, "
        "fit_arcs_choice_accuracy=1, g_code_reverse=0, if_plot=False, ui_config_name='limited')")
    assert list(inspect.signature(wp.wheelpass).parameters) == [
        "dia_max", "dia_min", "dia_fix", "dia_step", "dxf_path", "save_path", "segment_length", "points_num",
        "head_content", "version", "fit_arc_choice_index", "fit_arcs_choice_accuracy", "g_code_reverse",
        "quarvel_encryption", "ui_config_name"]


# ---------------------------------------------------------------- the type stubs


def stub(name):
    with open(os.path.join(STUB_DIR, name + ".pyi"), encoding="utf-8") as f:
        return ast.parse(f.read())


def stub_functions(tree):
    return {node.name: node for node in tree.body if isinstance(node, ast.FunctionDef)}


def stub_default(node):
    value = ast.literal_eval(node)  # `...` stands for a default without a literal (an array)
    return type(value), value


def shown_default(p):
    """A signature's default as a stub writes it: `...` where it has no literal."""
    return (type(...), ...) if repr(p.default) == "..." else (type(p.default), p.default)


@pytest.mark.parametrize("name", EXTENSIONS)
def test_stub_names_the_operations_of_its_module(name):
    ops = own_callables(module(name))
    functions = stub_functions(stub(name))
    assert sorted(set(ops) - set(functions)) == [], "operations without a stub"
    assert sorted(set(functions) - set(ops)) == [], "stubs of no operation"


@pytest.mark.parametrize("name", EXTENSIONS)
def test_stub_parameters_defaults_and_doc_texts_match(name):
    mod = module(name)
    tree = stub(name)
    assert mod.__doc__ == ast.get_docstring(tree)
    for op_name, node in stub_functions(tree).items():
        op = getattr(mod, op_name)
        sig = inspect.signature(op)
        args = node.args
        assert not (args.posonlyargs or args.kwonlyargs or args.vararg or args.kwarg), op_name
        assert [a.arg for a in args.args] == list(sig.parameters), op_name
        defaults = dict(zip([a.arg for a in args.args][len(args.args) - len(args.defaults):], args.defaults))
        for p in sig.parameters.values():
            if p.default is p.empty:
                assert p.name not in defaults, f"{op_name}({p.name}) has no default"
            else:
                assert p.name in defaults, f"{op_name}({p.name}) has a default"
                assert stub_default(defaults[p.name]) == shown_default(p), f"{op_name}({p.name})"
        # The compiled doc text is the stub's.
        assert op.__doc__ == ast.get_docstring(node), op_name


def test_installed_package_carries_the_stubs():
    # A wheel install (what `pip install .` and scripts/test.sh make) puts the stubs and the
    # marker beside the compiled modules, as written. An editable install leaves them in the
    # source folder it points to.
    dist = metadata.distribution("camgrind-library")
    direct = json.loads(dist.read_text("direct_url.json") or "{}")
    if direct.get("dir_info", {}).get("editable"):
        folder = os.path.dirname(library.__file__)
        assert os.path.isfile(os.path.join(folder, "py.typed"))
        assert all(os.path.isfile(os.path.join(folder, name + ".pyi")) for name in EXTENSIONS)
        return
    installed = {str(f): f for f in dist.files}
    assert "library/py.typed" in installed
    for name in EXTENSIONS:
        with open(dist.locate_file(installed[f"library/{name}.pyi"]), encoding="utf-8") as copy, \
                open(os.path.join(STUB_DIR, name + ".pyi"), encoding="utf-8") as source:
            assert copy.read() == source.read(), name
    import library.function as fn

    assert os.path.dirname(str(dist.locate_file(installed["library/py.typed"]))) == os.path.dirname(fn.__file__)
