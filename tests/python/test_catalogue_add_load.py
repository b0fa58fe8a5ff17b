"""Adding a part from the host's configuration files and loading a part back over them, driven
through the real catalogue window, input dialog and message boxes."""

import json
import os
import shutil
import stat

import customtkinter as ctk
import pytest

import library.shelfbook as shelfbook
from support.catalogue_support import (LANGUAGE, MASTERS, answer_box, answer_input, boxes, catalogue, ctk_with,  # noqa: F401
                               host, input_ready, names, press, row_of, run_catalogue, select, snapshot)

OLD_TIME = (1_000_000_000, 1_100_000_000)


def save_error(reason_start):
    return {"title": LANGUAGE["save_file_error_title"], "icon": "error",
            "message_start": LANGUAGE["save_file_error_message"] + "\n" + reason_start}


def box_matches(box, expected):
    message = box["message"]
    return (box["title"] == expected["title"] and box["icon"] == expected["icon"]
            and message.startswith(expected["message_start"]))


def file_state(path):
    st = os.stat(path)
    with open(path, "rb") as f:
        return f.read(), stat.S_IMODE(st.st_mode), st.st_mtime_ns


def age_masters(host):
    """Gives the masters distinct permission bits and old times, so copies can be told apart."""
    for mode, base in zip((0o640, 0o600, 0o755), MASTERS):
        path = host.master(base)
        os.chmod(path, mode)
        os.utime(path, ns=(OLD_TIME[0] * 10**9 + 123, OLD_TIME[1] * 10**9 + 456789))


# ---------------------------------------------------------------- adding


def test_add_saves_first_then_asks_and_copies_every_master(gui, host, boxes, capsys):
    age_masters(host)
    for i in range(1, 41):                      # names that sort before 000: the new row comes last
        host.make_part(f"-{i:02d}", {})
    seen = {}

    def body(gui, win, tree):
        press(gui, win, "btn_add")
        dialog, entry = yield gui.until(lambda: input_ready(gui))
        seen["log at dialog"] = list(host.log)
        seen["dialog title"] = dialog.title()
        yield from answer_input(gui, "000")
        yield gui.until(lambda: "000" in names(tree))
        yield gui.pause(0.1)
        iid = row_of(tree, "000")
        seen["selection"] = (tree.selection(), tree.focus(), iid)
        seen["visible"] = bool(tree.bbox(iid))
        seen["first visible"] = tree.yview()[0] > 0

    run_catalogue(gui, host, body)
    assert seen["log at dialog"] == [("on_save_all_parameters", (), {"show_message": False})]
    assert seen["dialog title"] == LANGUAGE["part_add_title"]
    selection, focus, iid = seen["selection"]
    assert selection == (iid,) and focus == iid
    assert seen["visible"] and seen["first visible"]
    part = os.path.join(host.library, "000")
    assert sorted(os.listdir(part)) == sorted(MASTERS)
    for base in MASTERS:
        assert file_state(os.path.join(part, base)) == file_state(host.master(base))
    assert boxes.boxes == [] and capsys.readouterr().out == ""


@pytest.mark.parametrize("answer", ["<cancel>", "<close>", "", "  ", "\t \n"])
def test_add_answered_with_nothing_changes_nothing(gui, host, boxes, capsys, tmp_path, answer):
    host.make_part("kept")
    before = snapshot(host.library)

    def body(gui, win, tree):
        press(gui, win, "btn_add")
        yield from answer_input(gui, answer)
        yield gui.pause(0.1)

    run_catalogue(gui, host, body)
    assert snapshot(host.library) == before
    assert host.log == [("on_save_all_parameters", (), {"show_message": False})]
    assert boxes.boxes == [] and capsys.readouterr().out == ""


def test_add_keeps_blanks_around_a_name(gui, host, boxes):
    def body(gui, win, tree):
        press(gui, win, "btn_add")
        yield from answer_input(gui, "  cam 7 ")
        yield gui.until(lambda: "  cam 7 " in names(tree))
        assert tree.focus() == row_of(tree, "  cam 7 ")

    run_catalogue(gui, host, body)
    assert os.listdir(host.library) == ["  cam 7 "]


@pytest.mark.parametrize("kind", ["part", "file"])
def test_add_refuses_a_name_that_exists(gui, host, boxes, kind):
    if kind == "part":
        host.make_part("taken", {"main.json": "{}"})
    else:
        os.makedirs(host.library)
        with open(os.path.join(host.library, "taken"), "w") as f:
            f.write("a plain file")
    before = snapshot(host.library)

    def body(gui, win, tree):
        press(gui, win, "btn_add")
        yield from answer_input(gui, "taken")
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert boxes.shown() == [{"title": LANGUAGE["part_add_exists_title"],
                              "message": LANGUAGE["part_add_exists_message"], "icon": "warning"}]
    assert snapshot(host.library) == before


def test_add_skips_a_missing_master_with_a_printed_line(gui, host, boxes, capsys):
    os.unlink(host.master("lift.json"))

    def body(gui, win, tree):
        press(gui, win, "btn_add")
        yield from answer_input(gui, "partial")
        yield gui.until(lambda: "partial" in names(tree))

    run_catalogue(gui, host, body)
    assert sorted(os.listdir(os.path.join(host.library, "partial"))) == ["main.json", "wheel.json"]
    assert capsys.readouterr().out == "警告：源文件未找到，跳过复制: " + host.master("lift.json") + "\n"
    assert boxes.boxes == []


def test_a_failing_save_prints_its_line_and_shows_no_dialog(gui, host, boxes, capsys):
    host.raises["on_save_all_parameters"] = OSError("disk full")

    def body(gui, win, tree):
        press(gui, win, "btn_add")
        yield gui.until(lambda: host.log)
        yield gui.pause(0.3)
        assert input_ready(gui) is None

    run_catalogue(gui, host, body)
    assert capsys.readouterr().out == "Failed to save parameters before adding part: disk full\n"
    assert os.listdir(host.library) == [] and boxes.boxes == []


@pytest.mark.parametrize("catalogue_geometry", [None, "151x101"])
def test_add_dialog_is_centred_over_the_catalogue_before_it_is_shown(gui, host, monkeypatch, catalogue_geometry):
    events = []

    class WatchedDialog(ctk.CTkInputDialog):
        def geometry(self, geometry_string=None):
            if geometry_string is not None:
                win = catalogue(gui)
                events.append(("geometry", geometry_string, win.winfo_x(), win.winfo_y(), win.winfo_width(),
                               win.winfo_height(), self.winfo_width(), self.winfo_height()))
            return super().geometry(geometry_string)

        def get_input(self):
            events.append(("get_input",))
            return super().get_input()

    monkeypatch.setattr(shelfbook, "ctk", ctk_with(CTkInputDialog=WatchedDialog))

    def body(gui, win, tree):
        if catalogue_geometry:
            win.geometry(catalogue_geometry)
            yield gui.until(lambda: win.winfo_width() == 151)
        press(gui, win, "btn_add")
        dialog, _ = yield gui.until(lambda: input_ready(gui))
        events.append(("shown at", dialog.winfo_x(), dialog.winfo_y()))
        yield from answer_input(gui, "<cancel>")

    run_catalogue(gui, host, body)
    placed = [e for e in events if e[0] == "geometry"]
    assert [e[0] for e in events if e[0] != "geometry"] == ["get_input", "shown at"]
    assert events.index(placed[-1]) < events.index(("get_input",))
    _, text, mx, my, mw, mh, dw, dh = placed[-1]
    x, y = mx + (mw - dw) // 2, my + (mh - dh) // 2
    assert text == f"+{x}+{y}"
    assert events[-1] == ("shown at", x, y)
    if catalogue_geometry:
        assert mw - dw < 0 and x < mx


@pytest.mark.parametrize("name, reason", [
    ("../x", 'a part name cannot contain "/"'),
    ("<absolute>", 'a part name cannot contain "/"'),
    ("a/b", 'a part name cannot contain "/"'),
    ("a\\b", 'a part name cannot contain "\\"'),
    (".", '"." cannot name a part'),
    ("..", '".." cannot name a part'),
    ("x" * 300, "[Errno 36] File name too long"),   # refused by the file system itself
])
def test_add_refuses_names_outside_the_library(gui, host, boxes, tmp_path, name, reason):
    if name == "<absolute>":
        name = os.path.join(str(tmp_path), "escaped")
    host.make_part("existing")
    before = snapshot(str(tmp_path))

    def body(gui, win, tree):
        press(gui, win, "btn_add")
        yield from answer_input(gui, name)
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert len(boxes.boxes) == 1 and box_matches(boxes.shown()[0], save_error(reason))
    assert snapshot(str(tmp_path)) == before


# ---------------------------------------------------------------- loading


def make_loadable_part(host, name="cam 1"):
    """A part whose files differ from the masters in content, mode and times."""
    path = host.make_part(name, {base: json.dumps({"part": name, "file": base}) for base in MASTERS})
    for mode, base in zip((0o604, 0o664, 0o700), MASTERS):
        os.chmod(os.path.join(path, base), mode)
        os.utime(os.path.join(path, base), ns=(2 * 10**18 + 1, 2 * 10**18 + 77))
    return path


def load(gui, win, tree, part="cam 1", answer=None):
    """Steps: select `part` and press Load, then confirm with the import text."""
    select(tree, part)
    press(gui, win, "btn_import")
    yield from answer_box(gui, LANGUAGE["btn_import"] if answer is None else answer)


def test_load_replaces_every_master_and_closes(gui, host, boxes):
    # One master is a link to a file elsewhere: the link stays, its target gets the part's copy.
    real = os.path.join(host.master_dir, "real")
    os.makedirs(real)
    shutil.move(host.master("lift.json"), os.path.join(real, "lift-target.json"))
    os.symlink(os.path.join(real, "lift-target.json"), host.master("lift.json"))
    part = make_loadable_part(host)
    expected = {base: file_state(os.path.join(part, base)) for base in MASTERS}
    closed = {}

    def body(gui, win, tree):
        yield from load(gui, win, tree)
        closed["window"] = not win.winfo_exists()
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert {base: file_state(host.master(base)) for base in MASTERS} == expected
    assert os.path.islink(host.master("lift.json"))
    assert [c[0] for c in host.log] == ["load_saved_values", "toggle_lift_vars_display"]
    assert closed["window"]
    assert boxes.shown() == [
        {"title": LANGUAGE["part_import_title"], "message": "Load cam 1 into the settings?", "icon": "question",
         "option_1": LANGUAGE["btn_import"], "option_2": LANGUAGE["btn_cancel"]},
        {"title": LANGUAGE["part_import_success_title"], "message": "cam 1 is loaded.", "icon": "info"},
    ]
    assert [name for name in os.listdir(host.master_dir) if name.endswith(".tmp")] == []


@pytest.mark.parametrize("answer", [LANGUAGE["btn_cancel"], None, "no selection"])
def test_load_declined_or_without_selection_touches_nothing(gui, host, boxes, tmp_path, answer):
    make_loadable_part(host)
    before = snapshot(str(tmp_path))

    def body(gui, win, tree):
        if answer == "no selection":
            press(gui, win, "btn_import")
            yield from answer_box(gui, "OK")
        else:
            select(tree, "cam 1")
            press(gui, win, "btn_import")
            yield from answer_box(gui, answer)
        yield gui.pause(0.1)
        assert win.winfo_exists()

    run_catalogue(gui, host, body)
    assert snapshot(str(tmp_path)) == before and host.log == []
    if answer == "no selection":
        assert boxes.shown() == [{"title": LANGUAGE["part_select_error_title"],
                                  "message": LANGUAGE["part_select_error_message"], "icon": "warning"}]
    else:
        assert len(boxes.boxes) == 1 and boxes.boxes[0]["result"] == answer


def test_load_reports_the_missing_copies(gui, host, boxes, tmp_path):
    host.config_map = {"a": ("A", host.master("a.json")), "b": ("B", host.master("b.json")),
                       "m": ("M", host.master("main.json"))}
    host.make_part("cam 1", {"main.json": "{}"})
    before = snapshot(str(tmp_path))

    def body(gui, win, tree):
        yield from load(gui, win, tree)
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert boxes.shown()[1] == {"title": LANGUAGE["part_import_error_title"],
                                "message": LANGUAGE["part_import_error_message"] + "\nMissing: a.json, b.json",
                                "icon": "error"}
    assert snapshot(str(tmp_path)) == before and host.log == []


def test_load_with_an_empty_map_closes_and_reports_success(gui, host, boxes):
    host.config_map = {}
    host.make_part("cam 1", {})

    def body(gui, win, tree):
        yield from load(gui, win, tree)
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert [c[0] for c in host.log] == ["load_saved_values", "toggle_lift_vars_display"]
    assert boxes.shown()[1]["title"] == LANGUAGE["part_import_success_title"]


@pytest.mark.parametrize("failure", ["part entry is a directory", "master directory removed"])
def test_a_failing_copy_changes_no_master(gui, host, boxes, failure):
    part = make_loadable_part(host)
    if failure == "part entry is a directory":
        # wheel.json is staged last: the two masters before it would already be overwritten if
        # the copies went straight over them.
        os.unlink(os.path.join(part, "wheel.json"))
        os.makedirs(os.path.join(part, "wheel.json"))
    else:
        sub = os.path.join(host.master_dir, "sub")
        os.makedirs(sub)
        shutil.move(host.master("wheel.json"), os.path.join(sub, "wheel.json"))
        host.config_map["entry2"] = ("wheel", os.path.join(sub, "wheel.json"))
        shutil.rmtree(sub)
    before = snapshot(host.master_dir)

    def body(gui, win, tree):
        yield from load(gui, win, tree)
        yield from answer_box(gui, "OK")
        assert win.winfo_exists()

    run_catalogue(gui, host, body)
    assert snapshot(host.master_dir) == before
    assert host.log == []
    error = boxes.shown()[1]
    assert error["title"] == LANGUAGE["part_import_error_title"] and error["icon"] == "error"
    if failure == "part entry is a directory":  # refused before anything is staged
        stored = os.path.join(part, "wheel.json")
        assert error["message"] == f"Could not load the part: {stored!r} is a folder, not a regular file"
    else:
        assert error["message"].startswith("Could not load the part: [Errno ")


@pytest.mark.parametrize("kind", ["a FIFO (named pipe)", "a character device"])
def test_load_refuses_a_stored_file_that_is_no_regular_file(gui, host, boxes, kind):
    # A FIFO would stop the copy with an error of its own, a device would be copied over the
    # master as if it were the stored file (nothing, for /dev/null; without end, for /dev/zero).
    part = make_loadable_part(host)
    stored = os.path.join(part, "wheel.json")
    os.unlink(stored)
    if kind == "a character device":
        os.symlink("/dev/null", stored)
    else:
        os.mkfifo(stored)
    before = snapshot(host.master_dir)

    def body(gui, win, tree):
        yield from load(gui, win, tree)
        yield from answer_box(gui, "OK")
        assert win.winfo_exists()

    run_catalogue(gui, host, body)
    assert snapshot(host.master_dir) == before and host.log == []
    assert boxes.shown()[1] == {"title": LANGUAGE["part_import_error_title"], "icon": "error",
                                "message": f"Could not load the part: {stored!r} is {kind}, not a regular file"}


def add_refused_before_anything(gui, host, boxes, tmp_path):
    """Presses Add, answers the box it shows, and checks that it asked for no input, called no
    host operation and wrote nothing; the boxes shown."""
    os.makedirs(host.library)
    before = snapshot(str(tmp_path))

    def body(gui, win, tree):
        press(gui, win, "btn_add")
        yield from answer_box(gui, "OK")
        assert input_ready(gui) is None

    run_catalogue(gui, host, body)
    assert host.log == [] and snapshot(str(tmp_path)) == before
    return boxes.shown()


def test_add_refuses_a_master_that_is_no_regular_file_before_anything(gui, host, boxes, tmp_path):
    os.unlink(host.master("lift.json"))
    os.mkfifo(host.master("lift.json"))
    (shown,) = add_refused_before_anything(gui, host, boxes, tmp_path)
    assert box_matches(shown, save_error(f"{host.master('lift.json')!r} is a FIFO (named pipe), not a regular file"))


@pytest.mark.parametrize("exc, expected", [
    (NameError("name 'lift_vars' is not defined"),
     {"title": LANGUAGE["part_dev_error_title"], "message": LANGUAGE["part_dev_error_message"], "icon": "error"}),
    (UnboundLocalError("cannot access local variable 'x'"),
     {"title": LANGUAGE["part_dev_error_title"], "message": LANGUAGE["part_dev_error_message"], "icon": "error"}),
    (ValueError("bad lift table"),
     {"title": LANGUAGE["part_import_error_title"], "message": "Could not load the part: bad lift table",
      "icon": "error"}),
])
def test_a_failing_reload_in_the_host_is_reported(gui, host, boxes, exc, expected):
    part = make_loadable_part(host)
    host.raises["load_saved_values"] = exc

    def body(gui, win, tree):
        yield from load(gui, win, tree)
        yield from answer_box(gui, "OK")
        assert win.winfo_exists()

    run_catalogue(gui, host, body)
    assert boxes.shown()[1:] == [expected]
    assert [c[0] for c in host.log] == ["load_saved_values"]
    assert file_state(host.master("main.json"))[0] == file_state(os.path.join(part, "main.json"))[0]


# ---------------------------------------------------------------- masters that share a base name


def share_a_base_name(host):
    other = os.path.join(host.master_dir, "other")
    os.makedirs(other)
    with open(os.path.join(other, "main.json"), "w") as f:
        f.write("{}")
    host.config_map["extra"] = ("Other", os.path.join(other, "main.json"))
    # Two spellings of one path are one file, not a clash.
    host.config_map["again"] = ("Lift", os.path.join(host.master_dir, ".", "lift.json"))


def test_add_refuses_masters_sharing_a_base_name_before_anything(gui, host, boxes, tmp_path):
    share_a_base_name(host)
    shown = add_refused_before_anything(gui, host, boxes, tmp_path)
    assert len(shown) == 1 and box_matches(shown[0], save_error("the configuration files "))
    assert "share the name main.json" in shown[0]["message"]


def test_load_refuses_masters_sharing_a_base_name(gui, host, boxes, tmp_path):
    make_loadable_part(host)
    share_a_base_name(host)
    before = snapshot(str(tmp_path))

    def body(gui, win, tree):
        yield from load(gui, win, tree)
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert host.log == [] and snapshot(str(tmp_path)) == before
    error = boxes.shown()[1]
    assert error["title"] == LANGUAGE["part_import_error_title"]
    assert error["message"].startswith("Could not load the part: the configuration files ")
    assert "share the name main.json" in error["message"]


def test_two_spellings_of_one_master_are_one_file(gui, host, boxes):
    host.config_map["again"] = ("Lift", os.path.join(host.master_dir, "..", "host", "lift.json"))

    def body(gui, win, tree):
        press(gui, win, "btn_add")
        yield from answer_input(gui, "cam 2")
        yield gui.until(lambda: "cam 2" in names(tree))

    run_catalogue(gui, host, body)
    assert sorted(os.listdir(os.path.join(host.library, "cam 2"))) == sorted(MASTERS)
    assert boxes.boxes == []


# ---------------------------------------------------------------- real input


def test_add_and_load_with_real_input(gui, host, boxes):
    make_loadable_part(host, "cam 1")

    def body(gui, win, tree):
        gui.click(gui.find_button(win, LANGUAGE["btn_add"]))
        dialog, entry = yield gui.until(lambda: input_ready(gui))
        yield gui.until(lambda: dialog.focus_lastfor() is not None)
        gui.click(entry)
        gui.type_text("typed 9")
        yield gui.until(lambda: entry.get() == "typed 9")
        gui.key("Return")
        yield gui.until(lambda: "typed 9" in names(tree))

        iid = row_of(tree, "cam 1")
        x, y, w, h = tree.bbox(iid)
        gui.click(tree, x + 10, y + h // 2)
        yield gui.until(lambda: tree.focus() == iid)
        gui.click(gui.find_button(win, LANGUAGE["btn_import"]))
        box = yield gui.until(lambda: gui.find_toplevel(cls=shelfbook.BaseCTkMessageBox))
        yield gui.pause(0.1)
        gui.click(gui.find_button(box, LANGUAGE["btn_import"]))
        yield gui.until(lambda: not win.winfo_exists())
        yield from answer_box(gui, "OK")

    run_catalogue(gui, host, body)
    assert sorted(os.listdir(os.path.join(host.library, "typed 9"))) == sorted(MASTERS)
    with open(host.master("main.json")) as f:
        assert json.load(f) == {"part": "cam 1", "file": "main.json"}
    assert [b["result"] for b in boxes.boxes] == [LANGUAGE["btn_import"], "OK"]
