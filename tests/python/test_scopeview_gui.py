"""library.scopeview on a real (virtual) display: a CustomTkinter frame of the host holding
matplotlib's TkAgg canvas, drawn into by every kind of plot. Screenshots are saved for review
(build/screenshots, or CAMGRIND_SCREENSHOTS)."""

import customtkinter as ctk
import numpy as np
import pytest
from matplotlib.backends.backend_tkagg import FigureCanvasTkAgg
from matplotlib.figure import Figure
from PIL import Image

import library.scopeview as sv


@pytest.fixture
def tk_canvas(gui):
    """A host frame with a 6 x 4 inch figure on a TkAgg canvas, packed and shown."""
    frame = ctk.CTkFrame(gui.root)
    frame.pack(fill="both", expand=True)
    figure = Figure(figsize=(6, 4), dpi=100)
    canvas = FigureCanvasTkAgg(figure, master=frame)
    widget = canvas.get_tk_widget()
    widget.pack(fill="both", expand=True)
    gui.pump(0.2)
    yield figure, canvas, widget
    frame.destroy()


def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


@pytest.fixture(scope="module")
def picture(tmp_path_factory):
    h, w = 120, 200
    rows, cols = np.mgrid[0:h, 0:w]
    pixels = np.stack([cols * 255 // w, rows * 255 // h, np.full((h, w), 160)], axis=-1).astype(np.uint8)
    path = tmp_path_factory.mktemp("picture") / "gradient.png"
    Image.fromarray(pixels).save(path)
    return str(path)


def test_every_kind_of_plot_on_a_tk_canvas(gui, tk_canvas, picture):
    figure, canvas, widget = tk_canvas
    ctk.set_appearance_mode("dark")
    theta = np.linspace(0, 2 * np.pi, 60)
    ring = np.column_stack([np.cos(theta), np.sin(theta), theta / 3])
    groups = [{"data": ring, "name": "ring"}, {"data": ring * 0.5, "name": "inner", "size": 4}]
    runs = [
        ("points_2d", lambda: sv.plot_points(figure, canvas, groups, title="Points")),
        ("points_3d_lines", lambda: sv.plot_points(figure, canvas, groups, "3d", line_plot=True)),
        ("image_cover", lambda: sv.plot_image(figure, canvas, picture, "cover")),
        ("image_framed", lambda: sv.plot_image(figure, canvas, picture, "contain", "Gradient", True)),
        ("preview_2d", lambda: sv.preview_2d_plot(figure, canvas)),
        ("preview_3d", lambda: sv.preview_3d_plot(figure, canvas)),
        ("curves", lambda: sv.show_curve_plot(figure, canvas)),
        ("cleared", lambda: sv.clear_plot(figure, canvas)),
    ]
    background = hex_rgb(sv.get_plot_colors()["figure_bg"])
    for name, run in runs:
        run()
        sv.refresh_plot(canvas)
        gui.pump(0.2)
        shot = Image.open(gui.screenshot(f"scopeview_{name}", widget)).convert("RGB")
        assert shot.size == (widget.winfo_width(), widget.winfo_height())
        colours = shot.getcolors(maxcolors=1 << 16)
        if name == "cleared":
            assert colours is not None and [c for _, c in colours] == [background], name
            continue
        if name == "image_cover":
            # The image covers the whole canvas: no background left.
            assert shot.getpixel((2, 2)) != background and shot.getpixel((shot.width - 3, shot.height - 3)) != background
        else:
            assert shot.getpixel((2, 2)) == background, name
        assert colours is None or len(colours) > 20, name  # something was drawn


# ---------------------------------------------------------------- the canvas button bar


def bar_state(canvas):
    (handler,) = [ref() for ref in canvas.callbacks.callbacks["draw_event"].values() if hasattr(ref(), "args")]
    return handler.args[0]


def test_button_bar_on_a_tk_canvas(gui):
    host_frame = ctk.CTkFrame(gui.root)
    host_frame.pack(fill="both", expand=True)
    try:
        bar_frame = ctk.CTkFrame(host_frame)
        bar_frame.pack(side="bottom", fill="x")
        figure = Figure(figsize=(6, 4), dpi=100)
        canvas = FigureCanvasTkAgg(figure, master=host_frame)
        widget = canvas.get_tk_widget()
        widget.pack(fill="both", expand=True)
        points = np.array([[-4.0, -2.0], [-1.0, 1.5], [0.0, 0.0], [2.0, 3.0], [4.0, -1.0]])
        sv.plot_points(figure, canvas, [{"data": points, "name": "cam", "size": 6}], equal_aspect=False)
        assert sv.create_custom_toolbar(bar_frame, canvas, figure) is None
        gui.pump(0.3)

        # The widgets with their options and placement.
        (container,) = [w for w in bar_frame.winfo_children() if isinstance(w, ctk.CTkFrame)]
        assert container.cget("fg_color") == "transparent"
        assert int(container.pack_info()["expand"]) == 1
        plus, minus = [w for w in container.winfo_children() if isinstance(w, ctk.CTkButton)]
        for button, text in ((plus, "+"), (minus, "-")):
            assert button.cget("text") == text
            # The radius asked for is 20; CustomTkinter caps it at half the height.
            assert (button.cget("width"), button.cget("height"), button.cget("corner_radius")) == (50, 26, 13)
            assert tuple(button.cget("fg_color")) == ("#3B8ED0", "#1F6AA5")
            assert tuple(button.cget("hover_color")) == ("#5AA4E0", "#2E7DB7")
            assert button.cget("text_color") == "white"
            assert tuple(button.cget("font")) == ("Microsoft YaHei", 14, "bold")
            info = button.pack_info()
            assert (info["side"], int(info["padx"])) == ("left", 15)
        assert plus.winfo_rootx() < minus.winfo_rootx()

        ax = figure.get_axes()[0]
        state = bar_state(canvas)
        assert list(state.initial_views) == [0]  # recorded at the first draw
        start = ax.get_xlim()
        plus.invoke()
        assert np.ptp(ax.get_xlim()) == pytest.approx(0.8 * np.ptp(start))
        minus.invoke()
        assert ax.get_xlim() == pytest.approx(start)

        def screen(x, y):
            """Screen position of the data point (x, y)."""
            px, py = ax.transData.transform((x, y))
            return widget.winfo_rootx() + round(px), widget.winfo_rooty() + widget.winfo_height() - round(py)

        # Hover: the pointer next to the point (2, 3) shows its read-out.
        x, y = screen(2.0, 3.0)
        gui.move_pointer(x + 4, y + 3)
        gui.pump_until(lambda: state.annot is not None and state.annot.get_visible())
        assert state.annot is not None and state.annot.get_visible()
        assert state.annot.get_text() == "X: 2.000\nY: 3.000"
        canvas.draw()
        gui.pump(0.2)
        gui.screenshot("scopeview_bar_hover", host_frame)

        # Drag: the point grabbed at (0, 0) stays under the pointer.
        x, y = screen(0.0, 0.0)
        gui.move_pointer(x, y)
        gui.pump(0.1)
        gui.xdotool("mousedown", "1")
        gui.pump(0.1)
        for step in range(1, 9):
            gui.move_pointer(x + 12 * step, y - 6 * step)
            gui.pump(0.05)
        gui.xdotool("mouseup", "1")
        gui.pump_until(lambda: not state.pan_active["active"])  # and so every move before the release
        assert not state.pan_active["active"]
        px, py = x + 96 - widget.winfo_rootx(), widget.winfo_rooty() + widget.winfo_height() - (y - 48)
        grabbed = ax.transData.inverted().transform((px, py))
        one_pixel = np.ptp(ax.get_xlim()) / ax.bbox.width
        assert np.abs(grabbed).max() < 1.5 * one_pixel * 2
        assert ax.get_xlim()[0] < start[0]  # the view moved right with the pointer
        gui.screenshot("scopeview_bar_after_drag", host_frame)
    finally:
        host_frame.destroy()
