"""What the catalogue relies on of the installed CustomTkinter, and the GUI harness itself, on a
real (virtual) display."""

import os

import customtkinter as ctk
import pytest
from PIL import Image

THEME_ENTRIES = [
    ("CTkButton", "fg_color"),
    ("CTkButton", "text_color"),
    ("CTkButton", "hover_color"),
    ("CTkFrame", "fg_color"),
    ("CTkEntry", "fg_color"),
    ("CTkLabel", "text_color"),
    ("CTkEntry", "border_color"),
]


def test_theme_holds_the_seven_entries_as_light_dark_pairs(gui):
    for widget, key in THEME_ENTRIES:
        pair = ctk.ThemeManager.theme[widget][key]
        assert len(pair) == 2, (widget, key, pair)
        for colour in pair:
            assert isinstance(colour, str)
            gui.root.winfo_rgb(colour)  # a colour Tk knows
    with pytest.raises(KeyError):
        ctk.ThemeManager.theme["NoSuchWidget"]


def test_appearance_mode_text(gui):
    for mode, text in [("dark", "Dark"), ("light", "Light")]:
        ctk.set_appearance_mode(mode)
        assert ctk.get_appearance_mode() == text


def test_window_sizes_are_pixels_under_xvfb(gui):
    win = ctk.CTkToplevel(gui.root)
    try:
        win.geometry("650x500")
        win.update_idletasks()
        gui.pump_until(lambda: (win.winfo_width(), win.winfo_height()) == (650, 500))
        assert (win.winfo_width(), win.winfo_height()) == (650, 500)
    finally:
        win.destroy()


def test_button_calls_its_command_without_arguments(gui):
    calls = []
    button = ctk.CTkButton(gui.root, text="b", command=lambda *a: calls.append(a))
    try:
        button.pack()
        gui.pump_until(button.winfo_viewable)
        button.invoke()
        gui.click(button)
        gui.pump_until(lambda: len(calls) == 2)
        assert calls == [(), ()]
    finally:
        button.destroy()


@pytest.mark.parametrize("answer", ["typed", "cancel", "close"])
def test_input_dialog_answers_before_and_after_it_is_shown(gui, answer):
    placed = {}

    def ask():
        dialog = ctk.CTkInputDialog(title="Name", text="Part name:")
        dialog.update_idletasks()
        placed["size"] = (dialog.winfo_width(), dialog.winfo_height())
        dialog.geometry("+-12+40")
        return dialog.get_input()

    def steps(gui):
        dialog = yield gui.until(lambda: gui.find_toplevel(cls=ctk.CTkInputDialog))
        entry = yield gui.until(lambda: getattr(dialog, "_entry", None))
        yield gui.until(lambda: dialog.focus_lastfor() == entry._entry)
        placed["pos"] = (dialog.winfo_x(), dialog.winfo_y())
        assert dialog.title() == "Name"
        if answer == "typed":
            gui.click(entry)
            gui.type_text("part 7")
            yield gui.until(lambda: entry.get() == "part 7")
            gui.key("Return")
        elif answer == "cancel":
            entry.insert(0, "not this")
            gui.invoke(gui.find_button(dialog, "Cancel"))
        else:
            entry.insert(0, "not this")
            gui.close(dialog)

    result = gui.run(ask, steps)
    assert result == ("part 7" if answer == "typed" else None)
    assert all(isinstance(v, int) and v > 0 for v in placed["size"])
    assert placed["pos"] == (-12, 40)


# ---------------------------------------------------------------- the harness


def test_watchdog_closes_a_dialog_left_open_and_fails_the_run(gui):
    def ask():
        return ctk.CTkInputDialog(title="forgotten", text="nobody answers").get_input()

    with pytest.raises(pytest.fail.Exception, match="watchdog.*forgotten"):
        gui.run(ask, timeout=1.5)
    assert gui.toplevels() == []


def test_a_failing_step_closes_the_windows_and_fails_with_its_own_error(gui):
    def ask():
        return ctk.CTkInputDialog(title="t", text="x").get_input()

    def steps(gui):
        yield gui.until(lambda: gui.find_toplevel(title="t"))
        raise ValueError("step broke")

    with pytest.raises(ValueError, match="step broke"):
        gui.run(ask, steps)
    assert gui.toplevels() == []


def test_errors_escaping_commands_are_collected(gui):
    button = ctk.CTkButton(gui.root, text="b", command=lambda: 1 / 0)
    try:
        button.pack()
        gui.pump_until(button.winfo_viewable)
        gui.click(button)
        gui.pump_until(lambda: gui.session.callback_errors)
    finally:
        button.destroy()
    errors = gui.take_errors()
    assert [type(e) for e in errors] == [ZeroDivisionError]


def test_screenshot_of_a_widget(gui):
    frame = ctk.CTkFrame(gui.root, width=120, height=80, fg_color="#ff0000", corner_radius=0)
    try:
        frame.place(x=10, y=10)
        gui.pump(0.2)
        path = gui.screenshot("harness-red-frame", frame)
    finally:
        frame.destroy()
    with Image.open(path) as image:
        assert image.size == (120, 80)
        assert image.convert("RGB").getpixel((60, 40)) == (255, 0, 0)
    assert os.path.dirname(path)
