"""The parts catalogue window: its build, colours, list-view style, part list and life cycle,
driven for real on the test display, and the host's message box stand-in."""

import copy
import json
import os
import re
import shutil
import tkinter.font as real_tkfont
import tkinter.ttk as ttk
import types

import customtkinter as ctk
import pytest
from PIL import ImageGrab

import library.shelfbook as shelfbook
from support.catalogue_support import (FONT, LANGUAGE, MASTERS, catalogue, ctk_with, host, names, press, row_of,  # noqa: F401
                               rows, run_catalogue, snapshot, tree_of)
from library.messagebox_view import BaseCTkMessageBox

COLOUR_ENTRIES = {
    "select_bg": ("CTkButton", "fg_color"),
    "select_fg": ("CTkButton", "text_color"),
    "hover_bg": ("CTkButton", "hover_color"),
    "even_row_bg": ("CTkFrame", "fg_color"),
    "odd_row_bg": ("CTkEntry", "fg_color"),
    "fg": ("CTkLabel", "text_color"),
    "grid_color": ("CTkEntry", "border_color"),
}
FALLBACK = {
    0: {"select_bg": "#3a7ebf", "select_fg": "#ffffff", "hover_bg": "#325882", "even_row_bg": "#f2f2f2",
        "odd_row_bg": "#ebebeb", "fg": "#1a1a1a", "grid_color": "#d6d6d6"},
    1: {"select_bg": "#3a7ebf", "select_fg": "#ffffff", "hover_bg": "#325882", "even_row_bg": "#2b2b2b",
        "odd_row_bg": "#343638", "fg": "#ffffff", "grid_color": "#565656"},
}


def open_and_inspect(gui, host, inspect, before_close=None):
    """Opens the catalogue, runs inspect(window) once it stands, then closes it."""
    seen = {}

    def body(gui, win, tree):
        seen["result"] = inspect(win)
        if before_close is not None:
            yield from before_close(gui, win)

    assert run_catalogue(gui, host, body) is None
    return seen.get("result")


def colours_in_use(win):
    """The seven catalogue colours, read back from the application's style and the row tags."""
    style = ttk.Style(win)
    tree = tree_of(win)
    found = {
        "select_bg": dict(style.map("Treeview", "background"))["selected"],
        "select_fg": dict(style.map("Treeview", "foreground"))["selected"],
        "hover_bg": dict(style.map("Treeview.Heading", "background"))["active"],
        "even_row_bg": style.configure("Treeview")["background"],
        "odd_row_bg": style.configure("Treeview.Heading")["background"],
        "fg": style.configure("Treeview")["foreground"],
        "grid_color": style.configure("Treeview.Separator")["background"],
    }
    # The same colours reach the field, the headings' text and the two row tags.
    assert style.configure("Treeview")["fieldbackground"] == found["even_row_bg"]
    assert style.configure("Treeview.Heading")["foreground"] == found["fg"]
    assert str(tree.tag_configure("evenrow", "background")) == found["even_row_bg"]
    assert str(tree.tag_configure("oddrow", "background")) == found["odd_row_bg"]
    assert str(tree.tag_configure("evenrow", "foreground")) == found["fg"]
    assert str(tree.tag_configure("oddrow", "foreground")) == found["fg"]
    return {k: str(v) for k, v in found.items()}


def theme_colours(mode_index):
    theme = ctk.ThemeManager.theme
    return {name: theme[w][k][mode_index] for name, (w, k) in COLOUR_ENTRIES.items()}


def themed_ctk(mode_text, theme):
    """CustomTkinter with its appearance mode text and theme table replaced."""
    return ctk_with(get_appearance_mode=lambda: mode_text, ThemeManager=types.SimpleNamespace(theme=theme))


# ---------------------------------------------------------------- the window


def test_window_build_style_layout_and_buttons(gui, host):
    def inspect(win):
        root = gui.root
        assert win.title() == LANGUAGE["parts_library_title"]
        assert (win.winfo_width(), win.winfo_height()) == (650, 500)
        assert str(win.transient()) == str(root)
        assert win.grab_status() == "local" and win.grab_current() is win
        assert win.grid_columnconfigure(0)["weight"] == 1
        assert win.grid_rowconfigure(0)["weight"] == 1
        assert win.grid_rowconfigure(1)["weight"] == 0

        list_frame, button_frame = win.grid_slaves(row=0)[0], win.grid_slaves(row=1)[0]
        assert isinstance(list_frame, ctk.CTkFrame) and isinstance(button_frame, ctk.CTkFrame)
        info = list_frame.grid_info()
        assert (info["padx"], info["pady"], info["sticky"]) == (10, 10, "nesw")
        assert list_frame.grid_rowconfigure(0)["weight"] == list_frame.grid_columnconfigure(0)["weight"] == 1
        info = button_frame.grid_info()
        assert (info["padx"], info["pady"], info["sticky"]) == (10, (0, 10), "ew")
        assert button_frame.cget("fg_color") == "transparent"
        assert [button_frame.grid_columnconfigure(i)["weight"] for i in range(5)] == [1] * 5

        style = ttk.Style(win)
        assert style.theme_use() == "clam"
        tv = style.configure("Treeview")
        assert {k: tv[k] for k in ("borderwidth", "highlightthickness", "bd", "rowheight")} == {
            "borderwidth": 0, "highlightthickness": 0, "bd": 0, "rowheight": 30}  # DejaVu Sans 12: 20 px lines
        assert root.tk.splitlist(tv["font"]) == tuple(map(str, FONT))
        heading = style.configure("Treeview.Heading")
        assert (heading["borderwidth"], heading["relief"]) == (0, "flat")
        assert style.layout("Treeview") == [("Treeview.treearea", {"sticky": "nswe"})]
        assert colours_in_use(win) == theme_colours(0)

        tree = tree_of(win)
        assert tree.master is list_frame
        assert tree["columns"] == ("PartName", "Details")
        assert [str(v) for v in tree["show"]] == ["headings"]
        assert str(tree["style"]) == "Treeview"
        assert {k: tree.heading("PartName")[k] for k in ("text", "anchor")} == {"text": "Part", "anchor": "w"}
        assert {k: tree.heading("Details")[k] for k in ("text", "anchor")} == {"text": "Drawing", "anchor": "w"}
        assert {k: tree.column("PartName")[k] for k in ("width", "anchor", "stretch")} == {
            "width": 150, "anchor": "w", "stretch": 0}
        assert {k: tree.column("Details")[k] for k in ("anchor", "stretch")} == {"anchor": "w", "stretch": 1}
        info = tree.grid_info()
        assert (info["row"], info["column"], info["sticky"], info["padx"], info["pady"]) == (0, 0, "nesw", 0, 0)
        scrollbar = list_frame.grid_slaves(row=0, column=1)[0]
        assert isinstance(scrollbar, ctk.CTkScrollbar)
        info = scrollbar.grid_info()
        assert (info["sticky"], info["padx"], info["pady"]) == ("ns", 0, 0)
        assert tree["yscrollcommand"]

        buttons = sorted(gui.descendants(button_frame, ctk.CTkButton), key=lambda b: b.grid_info()["column"])
        theme_button = ctk.ThemeManager.theme["CTkButton"]
        expected = [("btn_add", theme_button["fg_color"], theme_button["hover_color"]),
                    ("btn_modify", theme_button["fg_color"], theme_button["hover_color"]),
                    ("btn_refresh", theme_button["fg_color"], theme_button["hover_color"]),
                    ("btn_delete", "#DB3E3E", "#C23636"),
                    ("btn_import", "#0F7633", "#15A246")]
        for column, (button, (key, fg, hover)) in enumerate(zip(buttons, expected)):
            info = button.grid_info()
            assert (info["row"], info["column"], info["padx"], info["pady"], info["sticky"]) == (0, column, 10, 0, "ew")
            assert button.cget("text") == LANGUAGE[key]
            assert button.cget("font") == FONT
            assert (button.cget("fg_color"), button.cget("hover_color")) == (fg, hover)
        assert len(buttons) == 5

    open_and_inspect(gui, host, inspect)


@pytest.mark.parametrize("root_geometry, position", [
    ("800x600+100+80", (175, 130)),
    ("651x501+10+20", (10, 20)),     # odd difference 1: floor half 0
    ("649x499+10+20", (9, 19)),      # difference -1: floor half -1
    ("400x300+0+0", (-125, -100)),   # a main window narrower than the catalogue
])
def test_window_is_centred_on_the_main_window(gui, host, root_geometry, position):
    gui.root.geometry(root_geometry)
    gui.pump_until(lambda: gui.root.winfo_geometry() == root_geometry)

    def inspect(win):
        return (win.winfo_x(), win.winfo_y()), win.geometry()

    placed, geometry = open_and_inspect(gui, host, inspect)
    assert placed == position
    assert geometry == "650x500+{}+{}".format(*position)


# ---------------------------------------------------------------- colours and row height


@pytest.mark.parametrize("case", ["light", "dark", "DARK replaced", "Dark replaced"])
def test_colours_follow_the_appearance_mode(gui, host, monkeypatch, case):
    if case == "dark":
        ctk.set_appearance_mode("dark")
    elif case.endswith("replaced"):
        monkeypatch.setattr(shelfbook, "ctk", themed_ctk(case.split()[0], ctk.ThemeManager.theme))
    expected = theme_colours(0 if case == "light" else 1)
    assert open_and_inspect(gui, host, colours_in_use) == expected


@pytest.mark.parametrize("mode_text, mode_index, remove", [
    ("Light", 0, ("CTkEntry", "border_color")),   # the last entry: the six read before it are replaced too
    ("Dark", 1, ("CTkEntry", "border_color")),
    ("dark", 1, ("CTkLabel", None)),              # a whole widget missing
    ("Light", 0, ("CTkButton", "fg_color")),
])
def test_a_theme_lacking_an_entry_gives_all_fallback_colours(gui, host, monkeypatch, capsys,
                                                             mode_text, mode_index, remove):
    theme = copy.deepcopy(ctk.ThemeManager.theme)
    widget, key = remove
    if key is None:
        del theme[widget]
    else:
        del theme[widget][key]
    monkeypatch.setattr(shelfbook, "ctk", themed_ctk(mode_text, theme))
    assert open_and_inspect(gui, host, colours_in_use) == FALLBACK[mode_index]
    assert capsys.readouterr().out == ""


def test_a_theme_failure_other_than_a_missing_entry_reaches_the_host(gui, host, monkeypatch):
    theme = copy.deepcopy(ctk.ThemeManager.theme)
    theme["CTkFrame"]["fg_color"] = None
    monkeypatch.setattr(shelfbook, "ctk", themed_ctk("Light", theme))
    with pytest.raises(TypeError):
        gui.run(host.open)
    assert gui.toplevels() == [] and gui.root.grab_current() is None


class FakeTkfont:
    """tkinter.font whose Font reports a chosen line space, or fails for the host's font."""

    def __init__(self, linespace=None, fail=None):
        outer = self

        class Font:
            def __init__(self, font=None):
                if outer.fail is not None and font != "TkDefaultFont":
                    raise outer.fail
                self._real = real_tkfont.Font(font=font)

            def metrics(self, name):
                assert name == "linespace"
                return outer.linespace

            def measure(self, text):
                return self._real.measure(text)

        self.linespace = linespace
        self.fail = fail
        self.Font = Font


@pytest.mark.parametrize("linespace, height", [(18, 28), (19, 28), (20, 30), (25, 37), (0, 28)])
def test_row_height_is_one_and_a_half_line_spaces_at_least_28(gui, host, monkeypatch, capsys, linespace, height):
    monkeypatch.setattr(shelfbook, "tkfont", FakeTkfont(linespace=linespace))
    assert open_and_inspect(gui, host, lambda win: ttk.Style(win).configure("Treeview")["rowheight"]) == height
    assert capsys.readouterr().out == ""


def test_a_failing_font_prints_its_line_and_gives_row_height_28(gui, host, monkeypatch, capsys):
    monkeypatch.setattr(shelfbook, "tkfont", FakeTkfont(linespace=40, fail=ValueError("no such font")))
    host.make_part("p")
    seen = open_and_inspect(gui, host, lambda win: (ttk.Style(win).configure("Treeview")["rowheight"],
                                                    names(tree_of(win))))
    assert seen == (28, ["p"])
    assert capsys.readouterr().out.splitlines() == [
        "Error calculating row height: no such font",
        "Warning: Could not load global FONT. Using default. Error: no such font",
    ]


# ---------------------------------------------------------------- the part list


def write_main(host, part, content):
    path = os.path.join(host.make_part(part, {}), "main.json")
    if content is not None:
        with open(path, "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode("utf-8"))


BAD_CONFIGS = {
    "bom": b"\xef\xbb\xbf" + json.dumps({"dxf_file": "/cams/x.dxf"}).encode(),
    "null drawing": json.dumps({"dxf_file": None}),
    "list document": "[1, 2]",
    "not utf-8": b'{"dxf_file": "\xff.dxf"}',
}


def test_part_list_from_the_library(gui, host, tmp_path, capsys):
    write_main(host, "10", MASTERS["main.json"])
    write_main(host, "9", None)                                    # no main configuration file
    write_main(host, "B", "{}")
    write_main(host, "a", json.dumps({"dxf_file": "C:/cams/lobe2.DXF"}))
    write_main(host, ".dot", json.dumps({"dxf_file": r"C:\cams\lobe3.dxf"}))
    write_main(host, "000", json.dumps({"dxf_file": "lobe0.dxf"}))
    for name, content in BAD_CONFIGS.items():
        write_main(host, name, content)
    outside = tmp_path / "elsewhere"
    outside.mkdir()
    (outside / "main.json").write_text(json.dumps({"dxf_file": "/far/linked.dxf"}), encoding="utf-8")
    os.symlink(outside, os.path.join(host.library, "linked"))
    with open(os.path.join(host.library, "notes.txt"), "w") as f:
        f.write("not a part")

    listed = open_and_inspect(gui, host, lambda win: rows(tree_of(win)))

    expected = {"10": "lobe1.dxf", "9": "--", "B": "N/A", "a": "lobe2.DXF",
                ".dot": os.path.basename(r"C:\cams\lobe3.dxf"),  # the platform's own path rules
                "000": "lobe0.dxf", "linked": "linked.dxf"}
    expected.update({name: "Config Read Error" for name in BAD_CONFIGS})
    order = sorted(expected)
    assert order[:6] == [".dot", "000", "10", "9", "B", "a"]
    assert listed == [(name, expected[name], ("evenrow" if i % 2 == 0 else "oddrow",))
                      for i, name in enumerate(order)]
    printed = capsys.readouterr().out.splitlines()
    bad = [name for name in order if name in BAD_CONFIGS]
    assert [line.split(": ", 1)[0] for line in printed] == [
        "Error reading config for " + os.path.join(host.library, name) for name in bad]
    assert "BOM" in printed[bad.index("bom")]


def test_a_main_configuration_that_is_no_regular_file_is_not_read(gui, host, capsys):
    # A FIFO would make the list wait for a writer for ever; a device would be read as if it
    # were the file.
    fifo = os.path.join(host.make_part("fifo", {}), "main.json")
    os.mkfifo(fifo)
    device = os.path.join(host.make_part("device", {}), "main.json")
    os.symlink("/dev/null", device)
    os.makedirs(os.path.join(host.make_part("folder", {}), "main.json"))

    listed = open_and_inspect(gui, host, lambda win: rows(tree_of(win)))

    assert [row[:2] for row in listed] == [(name, "Config Read Error") for name in ("device", "fifo", "folder")]
    assert capsys.readouterr().out.splitlines() == [
        f"Error reading config for {os.path.join(host.library, part)}: {path!r} is {kind}, not a regular file"
        for part, path, kind in [("device", device, "a character device"), ("fifo", fifo, "a FIFO (named pipe)"),
                                 ("folder", os.path.join(host.library, "folder", "main.json"), "a folder")]]


@pytest.mark.parametrize("part_names", [["x", "yz"], ["a part name wide enough to pass the minimum width"]])
def test_name_column_is_as_wide_as_the_widest_name_plus_30_at_least_150(gui, host, part_names):
    for name in part_names:
        host.make_part(name)
    width = open_and_inspect(gui, host, lambda win: tree_of(win).column("PartName", "width"))
    font = real_tkfont.Font(font=FONT)
    widest = max(font.measure(text) for text in part_names + [LANGUAGE["part_list_col_name"]])
    assert width == max(widest + 30, 150)
    assert (width == 150) == (len(part_names) == 2)


def test_refresh_rebuilds_the_list_from_disk(gui, host, capsys):
    host.make_part("one")
    host.make_part("two")

    def refresh_twice(gui, win):
        tree = tree_of(win)
        host.make_part("three")
        press(gui, win, "btn_refresh")
        press(gui, win, "btn_refresh")
        yield gui.until(lambda: len(tree.get_children()) == 3)
        yield gui.pause(0.1)
        assert names(tree) == ["one", "three", "two"]
        # The library replaced by a plain file: the listing fails, the list empties.
        shutil.rmtree(host.library)
        with open(host.library, "w") as f:
            f.write("in the way")
        press(gui, win, "btn_refresh")
        yield gui.until(lambda: tree.get_children() == ())

    open_and_inspect(gui, host, lambda win: None, refresh_twice)
    printed = capsys.readouterr().out.splitlines()
    assert len(printed) == 1 and printed[0].startswith("Error scanning parts library: ")
    assert host.library in printed[0]


def test_a_missing_library_is_created_and_closing_touches_nothing(gui, host, tmp_path):
    host.library = os.path.join(str(tmp_path), "deep", "er", "parts")
    assert open_and_inspect(gui, host, lambda win: names(tree_of(win))) == []
    assert os.path.isdir(host.library)

    host.make_part("kept")
    before = snapshot(str(tmp_path))
    open_and_inspect(gui, host, lambda win: None)
    assert snapshot(str(tmp_path)) == before
    assert host.log == []


def test_a_second_call_builds_a_fresh_window_from_disk(gui, host):
    host.make_part("first")
    windows = []

    def inspect(win):
        windows.append(win)
        return names(tree_of(win))

    assert open_and_inspect(gui, host, inspect) == ["first"]
    host.make_part("second")
    assert open_and_inspect(gui, host, inspect) == ["first", "second"]
    assert windows[0] is not windows[1] and not windows[0].winfo_exists()


def documented_keys():
    """The interface texts as the module's doc text lists them, in its order."""
    return re.findall(r"^    ([a-z_]+)  ", shelfbook.__doc__, flags=re.MULTILINE)


def named_keys(error):
    return re.findall(r"'(\w+)'", error.args[0])


def test_the_doc_text_lists_every_text_the_window_asks_for():
    assert sorted(documented_keys()) == sorted(LANGUAGE)
    # An empty table names them all, in the order of the doc text, before anything else is
    # looked at (no window, no library folder).
    with pytest.raises(KeyError) as caught:
        shelfbook.show_parts_library_window(None, {}, *[None] * 8)
    assert named_keys(caught.value) == documented_keys()


@pytest.mark.parametrize("drop", [
    ["parts_library_title"],  # read when the window is built
    ["part_dev_error_message"],  # read only when the host's reload fails
    ["btn_import", "part_add_title", "part_list_col_config"],  # named in the order of the doc text
])
def test_an_incomplete_text_table_is_refused_before_anything_is_built(gui, host, drop):
    for key in drop:
        del host.language[key]
    with pytest.raises(KeyError) as caught:
        gui.run(host.open)
    assert len(caught.value.args) == 1
    assert caught.value.args[0].startswith(
        f"show_parts_library_window(): current_language lacks {len(drop)} of the 34 texts of the parts catalogue")
    assert named_keys(caught.value) == [key for key in documented_keys() if key in drop]
    assert gui.toplevels() == []
    assert gui.root.grab_current() is None
    assert not os.path.exists(host.library)


def test_a_table_that_makes_up_missing_texts_is_taken(gui, host):
    # The texts are looked up by subscript, as the window reads them: a host's table that falls
    # back for a missing key passes.
    class Fallback(dict):
        def __missing__(self, key):
            return LANGUAGE[key]

    host.language = Fallback({"btn_add": LANGUAGE["btn_add"]})
    assert open_and_inspect(gui, host, lambda win: win.title()) == LANGUAGE["parts_library_title"]


# ---------------------------------------------------------------- the message box stand-in


@pytest.mark.parametrize("options, answer, result", [
    ({}, "OK", "OK"),
    ({}, None, None),
    ({"option_1": "Load", "option_2": "Keep"}, "Keep", "Keep"),
    ({"option_1": "Load", "option_2": "Keep"}, "Load", "Load"),
    ({"option_1": "Load", "option_2": "Keep"}, None, None),
])
def test_message_box_stand_in(gui, options, answer, result):
    centred = []
    seen = {}

    def show():
        return BaseCTkMessageBox(current_language={}, font=FONT, center_window_func=centred.append,
                                 title="Box", message="Something happened.", icon="warning", **options)

    def steps(gui):
        box = yield gui.until(lambda: gui.find_toplevel(cls=BaseCTkMessageBox))
        seen["buttons"] = [b.cget("text") for b in gui.descendants(box, ctk.CTkButton)]
        seen["title"] = box.title()
        seen["grab"] = box.grab_status()
        if answer is None:
            gui.close(box)
        else:
            gui.invoke(gui.find_button(box, answer))

    box = gui.run(show, steps)
    assert box.result == result
    assert seen == {"buttons": list(options.values()) or ["OK"], "title": "Box", "grab": "local"}
    assert centred == [box]


# ---------------------------------------------------------------- real input


def rgb(widget, colour):
    return tuple(v // 257 for v in widget.winfo_rgb(colour))


@pytest.mark.parametrize("mode", ["light", "dark"])
def test_clicking_a_row_and_refresh_with_real_input(gui, host, mode):
    ctk.set_appearance_mode(mode)
    for name in ("000", "cam A", "cam B"):
        host.make_part(name)

    def steps(gui):
        win = yield gui.until(lambda: catalogue(gui))
        tree = tree_of(win)
        yield gui.pause(0.2)
        iid = row_of(tree, "cam A")
        x, y, w, h = tree.bbox(iid, "Details")
        gui.click(tree, x + 20, y + h // 2)
        yield gui.until(lambda: tree.focus() == iid)
        assert tree.selection() == (iid,)
        yield gui.pause(0.2)
        colours = theme_colours(1 if mode == "dark" else 0)
        shot = ImageGrab.grab(xdisplay=gui.display)
        px = tree.winfo_rootx() + x + w - 5
        assert shot.getpixel((px, tree.winfo_rooty() + y + 2))[:3] == rgb(tree, colours["select_bg"])
        other = row_of(tree, "000")
        ox, oy, _, _ = tree.bbox(other, "Details")
        assert shot.getpixel((px, tree.winfo_rooty() + oy + 2))[:3] == rgb(tree, colours["even_row_bg"])
        gui.screenshot(f"catalogue-{mode}", win)

        host.make_part("new on disk")
        gui.click(gui.find_button(win, LANGUAGE["btn_refresh"]))
        yield gui.until(lambda: "new on disk" in names(tree))
        assert names(tree) == ["000", "cam A", "cam B", "new on disk"]
        gui.close(win)

    gui.run(host.open, steps)


def test_the_catalogue_state_is_released_after_the_call(gui, host):
    # The list view and the buttons are held by the call's state; nothing may keep them once the
    # call has returned. (CustomTkinter itself keeps every top-level window it made.)
    import gc
    import weakref

    refs = []

    def inspect(win):
        tree = tree_of(win)
        refs.extend(weakref.ref(w) for w in [tree, tree.master, *gui.descendants(win, ctk.CTkButton)])

    open_and_inspect(gui, host, inspect)
    gc.collect()
    assert len(refs) == 7 and [r() for r in refs] == [None] * 7


def test_message_box_gives_the_grab_back_when_it_closes(gui):
    holder = ctk.CTkToplevel(gui.root)
    try:
        gui.pump_until(holder.winfo_viewable)  # a grab needs a viewable window
        holder.grab_set()

        def steps(gui):
            box = yield gui.until(lambda: gui.find_toplevel(cls=BaseCTkMessageBox))
            assert box.grab_status() == "local"
            gui.invoke(gui.find_button(box, "OK"))

        gui.run(lambda: BaseCTkMessageBox(master=holder, title="t", message="m"), steps, keep=[holder])
        assert holder.grab_status() == "local"
    finally:
        holder.destroy()
