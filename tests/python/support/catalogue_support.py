"""A recording stand-in of the host for the parts catalogue tests, its fixtures, and step helpers
for the catalogue window, its dialogs and its message boxes (built on gui_support)."""

import json
import os
import stat
import tkinter.ttk as ttk

import customtkinter as ctk
import pytest

import library.shelfbook as shelfbook
from support.gui_support import Gui
from library.messagebox_view import BaseCTkMessageBox

# The 34 interface texts the catalogue reads, with the host's placeholders.
LANGUAGE = {
    "parts_library_title": "Parts catalogue",
    "part_list_col_name": "Part",
    "part_list_col_config": "Drawing",
    "btn_add": "Add",
    "btn_modify": "Rename",
    "btn_refresh": "Refresh",
    "btn_delete": "Delete",
    "btn_import": "Load",
    "btn_cancel": "Keep",
    "part_add_title": "New part",
    "part_add_prompt": "Name of the new part:",
    "part_add_exists_title": "Name taken",
    "part_add_exists_message": "A part of that name {exists} already.",
    "save_file_error_title": "Saving failed",
    "save_file_error_message": "The part could not be saved.",
    "part_select_error_title": "No part",
    "part_select_error_message": "Select a part first.",
    "part_modify_title": "Rename part",
    "part_modify_prompt": "New name for {old_name}:",
    "part_rename_error_title": "Renaming failed",
    "part_rename_error_message": "Could not rename: {e}",
    "part_delete_title": "Delete part",
    "part_delete_confirm_message": "Delete {part_name} for good?",
    "part_delete_error_title": "Deleting failed",
    "part_delete_error_message": "Could not delete: {e}",
    "part_import_title": "Load part",
    "part_import_confirm_message": "Load {part_name} into the settings?",
    "part_import_error_title": "Loading failed",
    "part_import_error_message": "Some files of the part are missing.",
    "part_import_success_title": "Loaded",
    "part_import_success_message": "{part_name} is loaded.",
    "part_import_generic_error_message": "Could not load the part: {e}",
    "part_dev_error_title": "Internal error",
    "part_dev_error_message": "The application met an internal error.",
}

FONT = ("DejaVu Sans", 12)

# Master configuration files: base name -> content.
MASTERS = {
    "main.json": json.dumps({"dxf_file": "/cams/lobe1.dxf", "dia_max": 400}),
    "lift.json": json.dumps({"lift": [0, 1, 2]}),
    "wheel.json": json.dumps({"wheel": 300}),
}


class RecordingHost:
    """The host's side of one catalogue call: texts, master files in a temporary directory, and
    callbacks that log their calls and raise what `raises` names."""

    def __init__(self, tmp_path, root):
        self.root = root
        self.language = dict(LANGUAGE)
        self.font = FONT
        self.log = []          # the three callbacks that act on the host's settings
        self.centred = []      # the windows handed to center_window
        self.raises = {}
        self.master_dir = os.path.join(str(tmp_path), "host")
        os.makedirs(self.master_dir, exist_ok=True)
        self.config_map = {}
        for i, (base, content) in enumerate(MASTERS.items()):
            path = os.path.join(self.master_dir, base)
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
            self.config_map[f"entry{i}"] = (base.split(".")[0], path, "json")
        self.config_main_file = os.path.join(self.master_dir, "main.json")
        self.library = os.path.join(str(tmp_path), "parts")

    def master(self, base):
        return os.path.join(self.master_dir, base)

    def _called(self, name, *args, **kwargs):
        self.log.append((name, args, kwargs))
        exc = self.raises.get(name)
        if exc is not None:
            raise exc

    def center_window(self, window):
        self.centred.append(window)

    def on_save_all_parameters(self, show_message=True):
        self._called("on_save_all_parameters", show_message=show_message)

    def load_saved_values(self):
        self._called("load_saved_values")

    def toggle_lift_vars_display(self):
        self._called("toggle_lift_vars_display")

    def calls(self, name=None):
        return [entry for entry in self.log if name is None or entry[0] == name]

    def arguments(self):
        return (self.root, self.language, self.font, self.center_window, self.config_map, self.config_main_file,
                self.library, self.on_save_all_parameters, self.load_saved_values, self.toggle_lift_vars_display)

    def open(self):
        return shelfbook.show_parts_library_window(*self.arguments())

    def make_part(self, name, files=None):
        """A part directory with the given files (base name -> text); the masters by default."""
        path = os.path.join(self.library, name)
        os.makedirs(path)
        for base, content in (MASTERS if files is None else files).items():
            with open(os.path.join(path, base), "w", encoding="utf-8") as f:
                f.write(content)
        return path


def ctk_with(**overrides):
    """customtkinter with some of its names replaced (for monkeypatching the catalogue's `ctk`)."""

    class Replaced:
        def __getattr__(self, name):
            return overrides[name] if name in overrides else getattr(ctk, name)

    return Replaced()


class BoxLog:
    """Records each message box's keyword arguments, in order, and what it answered."""

    def __init__(self):
        self.boxes = []

    def install(self, monkeypatch):
        log = self

        class RecordingBox(BaseCTkMessageBox):
            def __init__(self, **kwargs):
                entry = {"kwargs": list(kwargs.items()), "result": None}
                log.boxes.append(entry)
                super().__init__(**kwargs)
                entry["result"] = self.result

        monkeypatch.setattr(shelfbook, "BaseCTkMessageBox", RecordingBox)
        return self

    def shown(self):
        """(title, message, the keywords after the fixed four) of every box."""
        out = []
        for entry in self.boxes:
            kw = dict(entry["kwargs"])
            out.append({k: v for k, v in kw.items() if k not in ("master", "current_language", "font",
                                                                   "center_window_func")})
        return out


@pytest.fixture
def host(gui, tmp_path):
    return RecordingHost(tmp_path, gui.root)


@pytest.fixture
def boxes(monkeypatch):
    return BoxLog().install(monkeypatch)


# ---------------------------------------------------------------- finding things in the window


def catalogue(gui):
    return gui.find_toplevel(title=LANGUAGE["parts_library_title"])


def tree_of(window):
    return Gui.descendants(window, ttk.Treeview)[0]


def rows(tree):
    """(name, details, tags) of every row, cells read as text."""
    return [(tree.set(iid, "PartName"), tree.set(iid, "Details"), tuple(tree.item(iid, "tags")))
            for iid in tree.get_children()]


def names(tree):
    return [r[0] for r in rows(tree)]


def row_of(tree, name):
    for iid in tree.get_children():
        if tree.set(iid, "PartName") == name:
            return iid
    raise LookupError(name)


def run_catalogue(gui, host, body):
    """Opens the catalogue and runs the steps `body(gui, window, tree)`; the window is closed
    afterwards if the steps left it open."""

    def steps(gui):
        win = yield gui.until(lambda: catalogue(gui), what="the catalogue window")
        yield from body(gui, win, tree_of(win))
        if win.winfo_exists():
            gui.close(win)

    return gui.run(host.open, steps)


def press(gui, window, key):
    """Presses the window's button of language key `key` (from the event loop)."""
    gui.invoke(gui.find_button(window, LANGUAGE[key]))


def message_box(gui):
    return gui.find_toplevel(cls=BaseCTkMessageBox)


def answer_box(gui, button=None):
    """Steps: wait for a message box, then press `button` (its text) or close it. Yields from a
    step generator: `box = yield from answer_box(gui, "OK")`."""
    box = yield gui.until(lambda: message_box(gui), what="a message box")
    if button is None:
        gui.close(box)
    else:
        gui.invoke(gui.find_button(box, button))
    yield gui.until(lambda: not box.winfo_exists(), what="the box to close")
    return box


def input_dialog(gui):
    return gui.find_toplevel(cls=ctk.CTkInputDialog)


def snapshot(top):
    """Every path under `top` with its kind, size, content digest and modification time."""
    import hashlib

    out = {}
    for dirpath, dirnames, filenames in os.walk(top):
        for d in dirnames:
            p = os.path.join(dirpath, d)
            out[os.path.relpath(p, top)] = ("link" if os.path.islink(p) else "dir",)
        for f in filenames:
            p = os.path.join(dirpath, f)
            st = os.lstat(p)
            if stat.S_ISLNK(st.st_mode):
                digest = "link"
            elif not stat.S_ISREG(st.st_mode):
                digest = "special"  # a FIFO would wait for a writer, a device never end
            else:
                with open(p, "rb") as fh:
                    digest = hashlib.sha256(fh.read()).hexdigest()
            out[os.path.relpath(p, top)] = ("file", st.st_size, digest, st.st_mtime_ns, st.st_mode)
    return out


def input_ready(gui):
    """The add dialog and its entry, once the dialog has built its widgets."""
    dialog = input_dialog(gui)
    if dialog is None:
        return None
    entries = Gui.descendants(dialog, ctk.CTkEntry)
    return (dialog, entries[0]) if entries else None


def answer_input(gui, answer):
    """Steps: wait for the add dialog; type `answer` and press its Ok button, or press "Cancel"
    or close it (answer "<cancel>" or "<close>")."""
    dialog, entry = yield gui.until(lambda: input_ready(gui), what="the add dialog")
    if answer == "<close>":
        gui.close(dialog)
    elif answer == "<cancel>":
        gui.invoke(gui.find_button(dialog, "Cancel"))
    else:
        entry.insert(0, answer)
        gui.invoke(gui.find_button(dialog, "Ok"))
    yield gui.until(lambda: not dialog.winfo_exists(), what="the add dialog to close")


def select(tree, name):
    iid = row_of(tree, name)
    tree.selection_set(iid)
    tree.focus(iid)
    return iid
