"""Loading library.shelfbook and binding its entry point's arguments (no display needed)."""

import pytest

import library.shelfbook as shelfbook

IMPORTS = ["os", "json", "shutil", "tk", "ttk", "tkfont", "ctk", "BaseCTkMessageBox"]


def test_namespace_holds_the_imports_in_order_then_the_entry_point():
    public = [k for k in vars(shelfbook) if not k.startswith("__")]
    assert public == IMPORTS + ["show_parts_library_window"]
    import customtkinter
    import tkinter
    import tkinter.font
    import tkinter.ttk

    from library.messagebox_view import BaseCTkMessageBox

    assert (shelfbook.tk, shelfbook.ttk, shelfbook.tkfont, shelfbook.ctk) == (
        tkinter, tkinter.ttk, tkinter.font, customtkinter)
    assert shelfbook.BaseCTkMessageBox is BaseCTkMessageBox


@pytest.mark.parametrize("blocked, error", [
    ("customtkinter", "ModuleNotFoundError: No module named 'customtkinter'"),
    ("tkinter.font", "ModuleNotFoundError: No module named 'tkinter.font'"),
])
def test_a_failed_import_reaches_the_importer_as_it_is(fresh_python, blocked, error):
    result = fresh_python(f"""
        import sys
        class Block:
            def find_spec(self, name, path=None, target=None):
                if name == {blocked!r}:
                    raise ModuleNotFoundError("No module named " + repr(name), name=name)
        sys.meta_path.insert(0, Block())
        try:
            import library.shelfbook
        except BaseException as e:
            print(type(e).__name__ + ": " + str(e))
    """)
    assert result.stdout.strip() == error, result.stderr


def test_a_message_box_module_without_the_class_fails_the_load(fresh_python):
    result = fresh_python("""
        import sys, types
        sys.modules["library.messagebox_view"] = types.ModuleType("library.messagebox_view")
        try:
            import library.shelfbook
        except ImportError as e:
            print(type(e).__name__, e)
    """)
    assert result.stdout.startswith("ImportError cannot import name 'BaseCTkMessageBox'"), result.stderr


@pytest.mark.parametrize("args, kwargs, message", [
    ((1,) * 9, {}, "show_parts_library_window() takes exactly 10 positional arguments (9 given)"),
    ((1,) * 11, {}, "show_parts_library_window() takes exactly 10 positional arguments (11 given)"),
    ((1,) * 10, {"font": 1}, "show_parts_library_window() got multiple values for keyword argument 'font'"),
    ((1,) * 10, {"colour": 1}, "show_parts_library_window() got an unexpected keyword argument 'colour'"),
])
def test_argument_binding_errors_name_the_entry_point(args, kwargs, message):
    with pytest.raises(TypeError) as caught:
        shelfbook.show_parts_library_window(*args, **kwargs)
    assert str(caught.value) == message
