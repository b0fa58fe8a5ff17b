// What the binding units of library.scopeview share: the plot theme.
#pragma once

#include "binder.hpp"

namespace camgrind::scopeview {

namespace py = pybind11;

// The module's get_plot_colors(), looked up by name now (the host may have replaced it).
py::object plot_colors(const bind::Call& c);

// Clears `figure` and gives it the background of `colors` (a plot_colors mapping).
void clear_figure(py::handle figure, py::handle colors);

// A new axes at position 111 of `figure`, in the theme of `colors`: a 2-D one styled by the
// module's apply_plot_style (looked up now), a 3-D one (`solid`) by style_3d_axes.
py::object themed_axes(const bind::Call& c, py::handle figure, py::handle colors, bool solid);

// ax.legend(**options) with its face and edge in the axes' colours of `colors` and its texts in
// the text colour.
py::object themed_legend(py::handle ax, py::handle colors, py::dict options);

// The rounded box behind a note in an axes, from `get` of a colour mapping (white face and black
// edge where the mapping lacks the axes and spine colours).
py::dict note_box(py::handle get);

// The theme of a new 3-D axes: face, panes, pane edges, axis labels, ticks and title in the
// colours of `colors` (a plot_colors mapping). No grid or spine settings for 3-D axes.
void style_3d_axes(py::handle ax, py::handle colors);

}  // namespace camgrind::scopeview
