"""Renaming and deleting parts, driven through the real catalogue window, the rename dialog and
the message boxes."""

import os
import shutil

import customtkinter as ctk
import pytest

from support.catalogue_support import (FONT, LANGUAGE, answer_box, boxes, host, names, press, row_of,  # noqa: F401
                               run_catalogue, select, snapshot)
from support.gui_support import Gui


def rename_ready(gui):
    """The rename dialog and its entry, once the entry holds the old name and has the dialog's
    keyboard focus."""
    dialog = gui.find_toplevel(title=LANGUAGE["part_modify_title"])
    if dialog is None:
        return None
    entries = Gui.descendants(dialog, ctk.CTkEntry)
    # Tk gives the focus to a widget once it is mapped: wait until the entry has it.
    if not entries or not entries[0].get() or dialog.focus_lastfor().master is not entries[0]:
        return None
    return dialog, entries[0]


def rename(gui, win, tree, old, answer, how="ok"):
    """Steps: select `old`, press Rename and answer the dialog: type `answer` over the old name
    and press OK or Return (in the entry, or elsewhere in the dialog), or "<cancel>"/"<close>"."""
    select(tree, old)
    press(gui, win, "btn_modify")
    dialog, entry = yield gui.until(lambda: rename_ready(gui), what="the rename dialog")
    if answer == "<cancel>":
        gui.invoke(gui.find_button(dialog, "Cancel"))
    elif answer == "<close>":
        gui.close(dialog)
    else:
        entry.delete(0, "end")
        entry.insert(0, answer)
        if how == "ok":
            gui.invoke(gui.find_button(dialog, "OK"))
        else:
            # A real key: with the pointer on the dialog, the keyboard goes to it, and Tk hands the
            # key to the entry, or to the dialog itself once it holds the focus.
            if how == "return elsewhere":
                dialog.focus_set()
                yield gui.until(lambda: dialog.focus_lastfor() is dialog)
            gui.move_pointer(dialog.winfo_rootx() + 5, dialog.winfo_rooty() + 5)
            gui.key("Return")
    yield gui.until(lambda: not dialog.winfo_exists(), what="the rename dialog to close")
    yield gui.pause(0.05)


# ---------------------------------------------------------------- renaming


def test_rename_without_a_focused_row_shows_only_the_no_selection_box(gui, host, boxes):
    host.make_part("cam 1")

    def body(gui, win, tree):
        tree.selection_set(row_of(tree, "cam 1"))   # selected but not focused: the focus decides
        press(gui, win, "btn_modify")
        yield from answer_box(gui, "OK")
        yield gui.pause(0.1)
        assert gui.find_toplevel(title=LANGUAGE["part_modify_title"]) is None

    run_catalogue(gui, host, body)
    assert boxes.shown() == [{"title": LANGUAGE["part_select_error_title"],
                              "message": LANGUAGE["part_select_error_message"], "icon": "warning"}]


@pytest.mark.parametrize("catalogue_geometry", [None, "151x101"])
def test_rename_dialog_widgets_and_placement(gui, host, boxes, catalogue_geometry):
    host.make_part("000")
    seen = {}

    def body(gui, win, tree):
        if catalogue_geometry:
            win.geometry(catalogue_geometry)
            yield gui.until(lambda: win.winfo_width() == 151)
        select(tree, "000")
        press(gui, win, "btn_modify")
        dialog, entry = yield gui.until(lambda: rename_ready(gui))
        seen["master"] = (win.winfo_x(), win.winfo_y(), win.winfo_width(), win.winfo_height())
        seen["dialog"] = (dialog.winfo_x(), dialog.winfo_y(), dialog.winfo_width(), dialog.winfo_height())
        assert str(dialog.transient()) == str(win) and dialog.master is win
        assert dialog.grab_status() == "local"
        assert dialog.grid_columnconfigure(0)["weight"] == 1
        assert [dialog.grid_rowconfigure(r)["weight"] for r in range(3)] == [1, 1, 1]

        prompt = dialog.grid_slaves(row=0)[0]
        assert isinstance(prompt, ctk.CTkLabel)
        assert prompt.cget("text") == "New name for 000:" and prompt.cget("font") == FONT
        info = prompt.grid_info()
        assert (info["padx"], info["pady"]) == (20, (20, 10))

        assert dialog.grid_slaves(row=1)[0] is entry
        info = entry.grid_info()
        assert (info["padx"], info["pady"], info["sticky"]) == (20, 10, "ew")
        assert entry.cget("font") == FONT
        assert entry.get() == "000"
        assert entry.select_present() and (entry.index("sel.first"), entry.index("sel.last")) == (0, 3)
        assert dialog.focus_lastfor() is entry._entry

        frame = dialog.grid_slaves(row=2)[0]
        info = frame.grid_info()
        assert (info["padx"], info["pady"]) == (20, (10, 20))
        assert frame.cget("fg_color") == "transparent"
        ok, cancel = frame.pack_slaves()
        assert (ok.cget("text"), ok.cget("width")) == ("OK", 80)
        assert (cancel.cget("text"), cancel.cget("width"), cancel.cget("fg_color"), cancel.cget("border_width")) == (
            "Cancel", 80, "transparent", 1)
        for button in (ok, cancel):
            info = button.pack_info()
            assert (info["side"], info["padx"]) == ("left", 10)
        assert dialog.bind("<Return>")
        gui.invoke(cancel)
        yield gui.until(lambda: not dialog.winfo_exists())

    run_catalogue(gui, host, body)
    mx, my, mw, mh = seen["master"]
    x, y, w, h = seen["dialog"]
    assert (w, h) == (300, 150)
    assert (x, y) == (mx + (mw - w) // 2, my + (mh - h) // 2)
    if catalogue_geometry:
        assert x == mx - 75   # -149 // 2 is -75
    assert boxes.boxes == []


@pytest.mark.parametrize("how", ["ok", "return in entry", "return elsewhere"])
def test_ok_and_return_rename_alike(gui, host, boxes, how):
    host.make_part("old")
    host.make_part("other")

    def body(gui, win, tree):
        yield from rename(gui, win, tree, "old", "new", how)
        iid = row_of(tree, "new")
        assert tree.selection() == (iid,) and tree.focus() == iid
        assert names(tree) == ["new", "other"]

    run_catalogue(gui, host, body)
    assert sorted(os.listdir(host.library)) == ["new", "other"]
    assert boxes.boxes == []


@pytest.mark.parametrize("answer", ["<cancel>", "<close>", "   ", "", "cam 1"])
def test_rename_answered_with_nothing_new_changes_nothing(gui, host, boxes, answer):
    host.make_part("cam 1")
    before = snapshot(host.library)

    def body(gui, win, tree):
        yield from rename(gui, win, tree, "cam 1", answer)
        assert names(tree) == ["cam 1"]

    run_catalogue(gui, host, body)
    assert snapshot(host.library) == before and boxes.boxes == []


def test_rename_to_a_taken_name_shows_the_unformatted_text(gui, host, boxes):
    host.make_part("cam 1")
    host.make_part("cam 2")
    before = snapshot(host.library)

    def body(gui, win, tree):
        yield from rename(gui, win, tree, "cam 1", "cam 2")
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert boxes.shown() == [{"title": LANGUAGE["part_add_exists_title"],
                              "message": "A part of that name {exists} already.", "icon": "warning"}]
    assert snapshot(host.library) == before


@pytest.mark.parametrize("new_name", [" spaced  ", "000"])
def test_rename_keeps_the_name_as_typed_and_focuses_its_row(gui, host, boxes, new_name):
    host.make_part("cam 1")
    host.make_part("zz")

    def body(gui, win, tree):
        yield from rename(gui, win, tree, "cam 1", new_name)
        iid = row_of(tree, new_name)
        assert tree.selection() == (iid,) and tree.focus() == iid

    run_catalogue(gui, host, body)
    assert sorted(os.listdir(host.library)) == sorted([new_name, "zz"])


@pytest.mark.parametrize("new_name, reason", [
    ("../x", 'a part name cannot contain "/"'),
    ("<absolute>", 'a part name cannot contain "/"'),
    ("other/sub", 'a part name cannot contain "/"'),
    ("..", '".." cannot name a part'),
    ("a\\b", 'a part name cannot contain "\\"'),
])
def test_rename_refuses_names_outside_the_library(gui, host, boxes, tmp_path, new_name, reason):
    if new_name == "<absolute>":
        new_name = os.path.join(str(tmp_path), "escaped")
    host.make_part("cam 1")
    host.make_part("other")
    before = snapshot(str(tmp_path))

    def body(gui, win, tree):
        yield from rename(gui, win, tree, "cam 1", new_name)
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert snapshot(str(tmp_path)) == before
    (box,) = boxes.shown()
    assert (box["title"], box["icon"]) == (LANGUAGE["part_rename_error_title"], "error")
    assert box["message"].startswith("Could not rename: " + reason)


def test_rename_of_a_part_removed_outside_keeps_the_old_row(gui, host, boxes):
    host.make_part("cam 1")

    def body(gui, win, tree):
        shutil.rmtree(os.path.join(host.library, "cam 1"))
        yield from rename(gui, win, tree, "cam 1", "cam 9")
        yield from answer_box(gui, "OK")
        assert names(tree) == ["cam 1"]

    run_catalogue(gui, host, body)
    (box,) = boxes.shown()
    assert box["title"] == LANGUAGE["part_rename_error_title"]
    assert box["message"].startswith("Could not rename: [Errno 2] No such file or directory")
    assert os.listdir(host.library) == []


def test_a_rename_dialog_that_cannot_be_built_leaves_no_grab(gui, host, boxes):
    host.make_part("cam 1")
    host.language["part_modify_prompt"] = "New name for {part}:"

    def body(gui, win, tree):
        select(tree, "cam 1")
        press(gui, win, "btn_modify")
        yield gui.until(lambda: gui.session.callback_errors)
        assert gui.find_toplevel(title=LANGUAGE["part_modify_title"], viewable=False) is None
        assert gui.root.grab_current() is None

    run_catalogue(gui, host, body)
    (error,) = gui.take_errors()
    assert isinstance(error, KeyError) and error.args == ("part",)


# ---------------------------------------------------------------- deleting


def test_delete_without_a_focused_row_shows_a_box_without_an_icon(gui, host, boxes):
    host.make_part("cam 1")

    def body(gui, win, tree):
        press(gui, win, "btn_delete")
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert [list(dict(b["kwargs"])) for b in boxes.boxes] == [
        ["master", "current_language", "font", "center_window_func", "title", "message"]]
    assert boxes.shown() == [{"title": LANGUAGE["part_select_error_title"],
                              "message": LANGUAGE["part_select_error_message"]}]
    assert os.listdir(host.library) == ["cam 1"]


@pytest.mark.parametrize("answer", [LANGUAGE["btn_cancel"], None])
def test_declined_delete_keeps_the_part(gui, host, boxes, answer):
    host.make_part("cam 1")
    before = snapshot(host.library)

    def body(gui, win, tree):
        select(tree, "cam 1")
        press(gui, win, "btn_delete")
        yield from answer_box(gui, answer)
        yield gui.pause(0.1)

    run_catalogue(gui, host, body)
    assert boxes.shown() == [{"title": LANGUAGE["part_delete_title"], "message": "Delete cam 1 for good?",
                              "icon": "warning", "option_1": LANGUAGE["btn_delete"],
                              "option_2": LANGUAGE["btn_cancel"]}]
    assert boxes.boxes[0]["result"] == answer
    assert snapshot(host.library) == before


def test_confirmed_delete_removes_the_whole_tree(gui, host, boxes):
    part = host.make_part("cam 1")
    host.make_part("cam 2")
    os.makedirs(os.path.join(part, "sub", "deeper"))
    with open(os.path.join(part, "sub", "deeper", "notes.txt"), "w") as f:
        f.write("extra")

    def body(gui, win, tree):
        select(tree, "cam 1")
        press(gui, win, "btn_delete")
        yield from answer_box(gui, LANGUAGE["btn_delete"])
        yield gui.until(lambda: names(tree) == ["cam 2"])
        assert tree.selection() == () and tree.focus() == ""

    run_catalogue(gui, host, body)
    assert os.listdir(host.library) == ["cam 2"]
    assert len(boxes.boxes) == 1


@pytest.mark.parametrize("case", ["removed outside", "link to a directory"])
def test_delete_failures_show_the_error_box_and_keep_the_row(gui, host, boxes, tmp_path, case):
    target = tmp_path / "linked target"
    if case == "removed outside":
        host.make_part("cam 1")
    else:
        target.mkdir()
        (target / "main.json").write_text("{}", encoding="utf-8")
        os.makedirs(host.library)
        os.symlink(target, os.path.join(host.library, "cam 1"))
    before = snapshot(str(tmp_path))

    def body(gui, win, tree):
        if case == "removed outside":
            shutil.rmtree(os.path.join(host.library, "cam 1"))
        select(tree, "cam 1")
        press(gui, win, "btn_delete")
        yield from answer_box(gui, LANGUAGE["btn_delete"])
        yield from answer_box(gui, "OK")
        assert names(tree) == ["cam 1"]

    run_catalogue(gui, host, body)
    error = boxes.shown()[1]
    assert (error["title"], error["icon"]) == (LANGUAGE["part_delete_error_title"], "error")
    assert error["message"].startswith("Could not delete: ")
    if case == "link to a directory":
        assert "symbolic link" in error["message"]
        assert snapshot(str(tmp_path)) == before
        assert os.path.islink(os.path.join(host.library, "cam 1")) and (target / "main.json").exists()


# ---------------------------------------------------------------- real input


def test_rename_and_delete_with_real_input(gui, host, boxes):
    host.make_part("cam 1")
    host.make_part("cam 2")

    def body(gui, win, tree):
        select(tree, "cam 1")
        gui.click(gui.find_button(win, LANGUAGE["btn_modify"]))
        dialog, entry = yield gui.until(lambda: rename_ready(gui))
        yield gui.pause(0.2)
        gui.screenshot("rename-dialog", win)
        gui.move_pointer(dialog.winfo_rootx() + 20, dialog.winfo_rooty() + 20)
        gui.type_text("typed 5")                    # replaces the selected old name
        yield gui.until(lambda: entry.get() == "typed 5")
        gui.key("Return")
        yield gui.until(lambda: "typed 5" in names(tree))
        assert tree.focus() == row_of(tree, "typed 5")

        select(tree, "cam 2")
        gui.click(gui.find_button(win, LANGUAGE["btn_delete"]))
        box = yield gui.until(lambda: gui.find_toplevel(title=LANGUAGE["part_delete_title"]))
        yield gui.pause(0.1)
        gui.click(gui.find_button(box, LANGUAGE["btn_delete"]))
        yield gui.until(lambda: names(tree) == ["typed 5"])

    run_catalogue(gui, host, body)
    assert os.listdir(host.library) == ["typed 5"]
