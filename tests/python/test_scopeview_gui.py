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
