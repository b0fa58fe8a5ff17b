"""The canvas button bar, headless: the widget layer replaced by recording stand-ins, a real
Figure on the Agg canvas, and synthesized mouse events processed by the canvas's own callback
registry."""

import functools
import gc
import types
import weakref

import customtkinter as ctk
import numpy as np
import pytest
from matplotlib.backend_bases import MouseEvent
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.colors import to_hex
from matplotlib.figure import Figure
from numpy.testing import assert_allclose

import library.scopeview as sv


class Widget:
    """Stand-in of a CustomTkinter widget: records how it was made and packed."""

    made = []

    def __init__(self, kind, parent, **options):
        self.kind, self.parent, self.options, self.packed = kind, parent, options, None
        Widget.made.append(self)

    def pack(self, **options):
        self.packed = options


@pytest.fixture
def widgets(monkeypatch):
    Widget.made = []
    fake_ctk = types.SimpleNamespace(
        CTkFrame=functools.partial(Widget, "frame"),
        CTkButton=functools.partial(Widget, "button"),
        get_appearance_mode=ctk.get_appearance_mode,
    )
    monkeypatch.setattr(sv, "ctk", fake_ctk)
    monkeypatch.setattr(sv, "tk", types.SimpleNamespace(LEFT="<left>"))
    return Widget.made


class Host:
    """A figure on an Agg canvas with a bar, counting full and idle redraws. Handler errors are
    raised, not printed by the canvas."""

    def __init__(self, size=(4, 4), dpi=100):
        self.figure = Figure(figsize=size, dpi=dpi)
        self.canvas = FigureCanvasAgg(self.figure)
        self.canvas.callbacks.exception_handler = None
        self.draws = self.idle_draws = 0
        draw = self.canvas.draw

        def counted_draw(*a, **k):
            self.draws += 1
            return draw(*a, **k)

        def counted_idle(*a, **k):
            self.idle_draws += 1

        self.canvas.draw = counted_draw
        self.canvas.draw_idle = counted_idle

    def bar(self, figure=None):
        sv.create_custom_toolbar("host frame", self.canvas, self.figure if figure is None else figure)
        buttons = [w for w in Widget.made if w.kind == "button"]
        return {b.options["text"]: b.options["command"] for b in buttons[-2:]}

    def state(self):
        (func,) = [r() for r in self.canvas.callbacks.callbacks["draw_event"].values()]
        return func.args[0]

    def fire(self, name, x, y, button=1):
        self.canvas.callbacks.process(name, MouseEvent(name, self.canvas, x, y, button=button))

    def at(self, ax, x, y, dx=0.0, dy=0.0):
        """Display pixels of the data point (x, y) of `ax`, moved by (dx, dy) pixels."""
        px, py = ax.transData.transform((x, y))
        return px + dx, py + dy

    def reset_counts(self):
        self.draws = self.idle_draws = 0


@pytest.fixture
def host(widgets):
    return Host()


def plain_axes(host, xlim=(-100, 100), ylim=(-100, 100), where=111):
    ax = host.figure.add_subplot(where)
    ax.set_xlim(*xlim)
    ax.set_ylim(*ylim)
    return ax


def pixel_axes(host, x0=72, y0=72, w=256, h=256):
    """An axes whose data unit is one display pixel (the figure is 400 x 400 pixels) and whose
    data origin sits on the whole pixel (x0 + w/2, y0 + h/2): events, which carry whole pixels,
    then hit data positions exactly."""
    ax = host.figure.add_axes([x0 / 400, y0 / 400, w / 400, h / 400])
    ax.set_xlim(-w / 2, w / 2)
    ax.set_ylim(-h / 2, h / 2)
    return ax


# ---------------------------------------------------------------- set-up


def test_bar_widgets_and_connections(host, widgets):
    assert sv.create_custom_toolbar(parent_frame="host frame", canvas=host.canvas, figure=host.figure) is None
    frame, plus, minus = widgets
    assert (frame.kind, frame.parent, frame.options, frame.packed) == ("frame", "host frame", {"fg_color": "transparent"}, {"expand": True})
    common = {
        "width": 50, "height": 26, "fg_color": ("#3B8ED0", "#1F6AA5"), "hover_color": ("#5AA4E0", "#2E7DB7"),
        "text_color": "white", "font": ("Microsoft YaHei", 14, "bold"), "corner_radius": 20,
    }
    for button, text in ((plus, "+"), (minus, "-")):
        assert button.kind == "button" and button.parent is frame
        options = dict(button.options)
        assert options.pop("text") == text and callable(options.pop("command"))
        assert options == common
        assert button.packed == {"side": "<left>", "padx": 15}
    # The draw handler first, then press, release, motion and scroll, in that order.
    registry = host.canvas.callbacks.callbacks
    order = ["draw_event", "button_press_event", "button_release_event", "motion_notify_event", "scroll_event"]
    cids = [max(registry[name]) for name in order]  # ours are the latest of each signal
    assert cids == sorted(cids)
    with pytest.raises(TypeError):
        sv.create_custom_toolbar("frame", host.canvas)
    with pytest.raises(TypeError):
        sv.create_custom_toolbar("frame", host.canvas, host.figure, None)


def test_handlers_live_as_long_as_the_canvas(widgets):
    host = Host()
    ax = plain_axes(host)
    commands = host.bar()
    gc.collect()
    host.fire("scroll_event", *host.at(ax, 0, 0), button="up")
    assert_allclose(ax.get_xlim(), (-100 / 1.1, 100 / 1.1))
    commands["+"]()
    assert_allclose(ax.get_xlim(), (-80 / 1.1, 80 / 1.1))
    # Dropping the host's references frees the canvas: the bar's cycle is collectable.
    canvas = weakref.ref(host.canvas)
    del host, ax, commands
    Widget.made.clear()
    gc.collect()
    assert canvas() is None


# ---------------------------------------------------------------- zoom buttons and saved view


def test_zoom_buttons_scale_every_axes_about_its_centre(host):
    flat = plain_axes(host, (2, 10), (10, 2), where=121)
    solid = host.figure.add_subplot(122, projection="3d")
    solid.set_xlim(0, 4)
    solid.set_ylim(-1, 1)
    solid.set_zlim(10, 20)
    commands = host.bar()
    commands["+"]()
    assert_allclose(flat.get_xlim(), (2.8, 9.2))
    assert_allclose(flat.get_ylim(), (9.2, 2.8))  # inverted stays inverted
    assert_allclose(solid.get_xlim(), (0.4, 3.6))
    assert_allclose(solid.get_zlim(), (11, 19))
    assert host.draws == 1 and host.idle_draws == 0
    commands["-"]()
    assert_allclose(flat.get_xlim(), (2, 10))
    assert_allclose(solid.get_zlim(), (10, 20))
    commands["-"]()
    assert_allclose(flat.get_xlim(), (1, 11))
    assert host.draws == 3


def test_zoom_and_saved_view_skip_axes_without_limits(host):
    ax = plain_axes(host, (0, 4), (0, 2))
    figure = types.SimpleNamespace(get_axes=lambda: [object(), ax])
    commands = host.bar(figure)
    host.canvas.draw()
    # The first draw recorded the view, by index in get_axes(): index 0 has no limits.
    assert host.state().initial_views == {1: {"xlim": (0.0, 4.0), "ylim": (0.0, 2.0)}}
    commands["+"]()
    assert_allclose(ax.get_xlim(), (0.4, 3.6))
    assert host.state().initial_views == {1: {"xlim": (0.0, 4.0), "ylim": (0.0, 2.0)}}
    assert host.draws == 2


def test_saved_view_is_the_first_draw_with_limits(host):
    commands = host.bar()
    commands["+"]()  # no axes yet: nothing zoomed, still a redraw, nothing recorded
    assert host.draws == 1 and host.state().initial_views == {}
    flat = plain_axes(host, (0, 8), (0, 4), where=121)
    solid = host.figure.add_subplot(122, projection="3d")
    solid.set_zlim(1, 3)
    host.canvas.draw()
    views = host.state().initial_views
    assert list(views) == [0, 1]
    assert views[0] == {"xlim": (0.0, 8.0), "ylim": (0.0, 4.0)}
    assert set(views[1]) == {"xlim", "ylim", "zlim"} and tuple(views[1]["zlim"]) == (1.0, 3.0)
    # Later zooms and draws, even of a changed figure, leave the record alone.
    commands["+"]()
    host.figure.clear()
    host.canvas.draw()
    assert host.state().initial_views is views and views[0] == {"xlim": (0.0, 8.0), "ylim": (0.0, 4.0)}


# ---------------------------------------------------------------- hover read-out


def test_hover_note_within_15_pixels(host, appearance):
    appearance("dark")
    ax = pixel_axes(host)  # data origin at pixel (200, 200)
    ax.plot([1.23456, 50], [-2, 50])
    host.bar()
    host.fire("motion_notify_event", 201, 198)  # the note is made now, in the dark colours
    appearance("light")  # and keeps them
    host.fire("motion_notify_event", 201, 198)
    note = host.state().annot
    assert note.get_visible() and note.get_text() == "X: 1.235\nY: -2.000"
    assert note.xy == (1.23456, -2)
    assert note.get_position() == (216, 183)  # 15 pixels right of and below the pointer
    assert note.anncoords == "figure pixels" and note.xycoords == "data"
    assert note.get_fontweight() == "bold"
    dark = {"axes_bg": "#2b2b2b", "spine_color": "#404040", "text_color": "#dce4ee"}
    box = note.get_bbox_patch()
    assert to_hex(box.get_facecolor()) == dark["axes_bg"] and to_hex(box.get_edgecolor()) == dark["spine_color"]
    assert box.get_alpha() == 0.8
    assert to_hex(note.get_color()) == dark["text_color"]
    assert to_hex(note.arrow_patch.get_edgecolor()) == dark["text_color"]
    assert note.arrowprops["connectionstyle"] == "arc3,rad=-0.3" and note.arrowprops["arrowstyle"] == "->"
    assert host.idle_draws == 2 and host.draws == 0


@pytest.mark.parametrize(
    "point, shown",
    [
        ((9, 12), False),  # exactly 15 pixels from the pointer at the origin
        ((8.94, 11.92), True),  # 14.9 pixels
        ((-15, 0), False),
        ((0, -14.99), True),
    ],
)
def test_hover_limit_is_15_pixels(host, point, shown):
    ax = pixel_axes(host)
    ax.plot([point[0], 100], [point[1], 100])
    host.bar()
    host.fire("motion_notify_event", 200, 200)
    note = host.state().annot
    assert note.get_visible() is shown
    assert host.state().annot is note  # one note, shown and hidden, never made again
    host.fire("motion_notify_event", 199, 200)
    assert host.state().annot is note and host.idle_draws == 2


def test_nearest_point_order_of_lines_and_collections(host):
    ax = pixel_axes(host)
    ax.plot([], [])  # no points: skipped
    ax.plot([10, 1], [10, 0], label="line")
    ax.scatter([-1], [0])
    ax.vlines([0.2], -1, 1)  # not a point collection: ignored although nearest
    host.bar()
    # The line point (1, 0) and the scatter point (-1, 0) are equally near: the line's wins.
    host.fire("motion_notify_event", 200, 200)
    assert host.state().annot.get_text() == "X: 1.000\nY: 0.000"
    # A nearer scatter point wins over the line.
    ax.scatter([0.5], [-0.5])
    host.fire("motion_notify_event", 200, 200)
    assert host.state().annot.get_text() == "X: 0.500\nY: -0.500"


def test_masked_offsets_count_with_their_data(host):
    ax = pixel_axes(host)
    coll = ax.scatter([5, 40], [5, 40])
    coll.set_offsets(np.ma.masked_array([[0.5, 0.5], [40, 40]], mask=[[True, True], [False, False]]))
    host.bar()
    host.fire("motion_notify_event", 200, 200)
    assert host.state().annot.get_text() == "X: 0.500\nY: 0.500"


def test_note_hides_without_points_outside_axes_on_press_and_over_3d(host):
    ax = plain_axes(host, where=121)
    solid = host.figure.add_subplot(122, projection="3d")
    host.bar()
    host.fire("motion_notify_event", *host.at(ax, 0, 0))  # no points at all: made, hidden
    note = host.state().annot
    assert note is not None and not note.get_visible()
    ax.plot([0], [0])
    for x, y in [host.at(ax, 0, 0), (-5, -5), host.at(ax, 0, 0), solid.transAxes.transform((0.5, 0.5))]:
        host.fire("motion_notify_event", x, y)
    assert not note.get_visible()
    host.fire("motion_notify_event", *host.at(ax, 0, 0))
    assert note.get_visible()
    host.reset_counts()
    host.fire("button_press_event", -5, -5, button=3)  # outside every axes: still hides
    assert not note.get_visible() and host.idle_draws == 1
    assert host.state().pan_active["active"] is False


def test_note_follows_the_pointer_to_another_axes(host):
    left = plain_axes(host, where=121)
    right = plain_axes(host, where=122)
    left.plot([0], [0])
    right.plot([3], [4])
    host.bar()
    host.fire("motion_notify_event", *host.at(left, 0, 0))
    first = host.state().annot
    host.fire("motion_notify_event", *host.at(right, 3, 4))
    note = host.state().annot
    assert note.axes is right and note.get_visible() and note.get_text() == "X: 3.000\nY: 4.000"
    # A new note in the same style.
    for prop in ("get_facecolor", "get_edgecolor", "get_alpha"):
        assert getattr(note.get_bbox_patch(), prop)() == getattr(first.get_bbox_patch(), prop)()
    assert note.get_color() == first.get_color() and note.arrowprops == first.arrowprops
    assert first not in left.texts and first.axes is None
    host.fire("motion_notify_event", *host.at(left, 0, 0))
    assert host.state().annot.axes is left and len(right.texts) == 0 and len(left.texts) == 1


def test_hover_after_the_figure_is_cleared_and_replotted(host):
    groups = [{"data": np.array([[0.0, 0.0], [5.0, 5.0]])}]
    sv.plot_points(host.figure, host.canvas, groups)
    host.bar()
    ax = host.figure.get_axes()[0]
    host.fire("motion_notify_event", *host.at(ax, 0, 0))
    assert host.state().annot.get_visible()
    sv.plot_points(host.figure, host.canvas, [{"data": np.array([[1.0, 2.0], [3.0, 1.0]])}], line_plot=True)
    ax = host.figure.get_axes()[0]
    host.fire("motion_notify_event", *host.at(ax, 1, 2))
    note = host.state().annot
    assert note.axes is ax and note.get_visible() and note.get_text() == "X: 1.000\nY: 2.000"


# ---------------------------------------------------------------- pan


@pytest.mark.parametrize("button", [1, 2, 3])
def test_pan_keeps_the_grabbed_point_under_the_pointer(host, button):
    ax = pixel_axes(host, 20, 72, 160, 256)  # origin at pixel (100, 200)
    other = pixel_axes(host, 220, 72, 160, 256)
    ax.plot([0, 20], [0, 20])
    host.bar()
    # The grabbed point has a data coordinate of exactly 0.0: it pans all the same.
    host.fire("button_press_event", 100, 200, button=button)
    assert host.state().pan_active == {"active": True, "x": 0.0, "y": 0.0}
    for step in range(1, 6):
        pointer = (100 + 7 * step, 200 - 4 * step)
        host.fire("motion_notify_event", *pointer)
        assert_allclose(ax.transData.inverted().transform(pointer), (0, 0), atol=1e-9)
        # Every axes moved by the same data amounts.
        assert_allclose(ax.get_xlim(), (-80 - 7 * step, 80 - 7 * step))
        assert_allclose(other.get_xlim(), ax.get_xlim())
        assert_allclose(other.get_ylim(), ax.get_ylim())
    assert host.state().annot is None  # no read-out while panning
    assert host.draws == 5 and host.idle_draws == 0
    host.fire("button_release_event", 0, 0, button=button)
    assert host.state().pan_active["active"] is False
    limits = ax.get_xlim()
    host.fire("motion_notify_event", 150, 200)
    assert ax.get_xlim() == limits


def test_pan_resumes_after_leaving_the_axes(host):
    ax = pixel_axes(host)
    host.bar()
    host.fire("button_press_event", 210, 210)  # data (10, 10)
    host.fire("motion_notify_event", 5, 5)  # outside: the hover branch, no shift
    assert ax.get_xlim() == (-128, 128)
    host.fire("motion_notify_event", 230, 200)
    assert_allclose(ax.transData.inverted().transform((230, 200)), (10, 10), atol=1e-9)


def test_press_outside_starts_no_pan(host):
    ax = plain_axes(host)
    host.bar()
    host.fire("button_press_event", -5, -5)
    host.fire("motion_notify_event", *host.at(ax, 10, 10))
    assert ax.get_xlim() == (-100, 100)


# ---------------------------------------------------------------- wheel zoom


def test_wheel_zooms_about_the_pointer(host):
    flat = plain_axes(host, (0, 10), (0, 20), where=121)
    solid = host.figure.add_subplot(122, projection="3d")
    solid.set_xlim(0, 10)
    solid.set_ylim(0, 20)
    solid.set_zlim(0, 4)
    host.bar()
    pointer = host.at(flat, 2.5, 15)
    host.fire("scroll_event", *pointer, button="up")
    assert_allclose(np.ptp(flat.get_xlim()), 10 / 1.1)
    assert_allclose(flat.transData.inverted().transform(pointer), (2.5, 15), atol=1e-9)
    # The other axes zoom about the same data position; z about its centre.
    assert_allclose(solid.get_xlim(), flat.get_xlim())
    assert_allclose(solid.get_zlim(), (2 - 2 / 1.1, 2 + 2 / 1.1))
    assert host.draws == 1
    host.fire("scroll_event", *pointer, button="down")
    assert_allclose(flat.get_xlim(), (0, 10), atol=1e-12)
    assert_allclose(flat.get_ylim(), (0, 20), atol=1e-12)
    assert_allclose(solid.get_zlim(), (0, 4), atol=1e-12)
    assert host.draws == 2
    # Other buttons, and the pointer outside every axes: nothing, no redraw.
    for args in [(pointer, "left"), (pointer, None), ((-5, -5), "up")]:
        host.fire("scroll_event", *args[0], button=args[1])
    assert flat.get_xlim() == pytest.approx((0, 10)) and host.draws == 2
