// What the binding units of library.scopeview share: the plot theme and column views.
#pragma once

#include "binder.hpp"

namespace camgrind::scopeview {

namespace py = pybind11;

// The module's get_plot_colors(), looked up by name now (the host may have replaced it).
py::object plot_colors(const bind::Call& c);

// The theme of a new 3-D axes: face, panes, pane edges, axis labels, ticks and title in the
// colours of `colors` (a plot_colors mapping). No grid or spine settings for 3-D axes.
void style_3d_axes(py::handle ax, py::handle colors);

// data[:, k] of a host array: a view of one column in the array's own element type (numpy's
// own indexing, so its errors are numpy's).
py::object column(py::handle data, int k);

// data[:, :n]: the first n columns, as a view.
py::object first_columns(py::handle data, int n);

}  // namespace camgrind::scopeview
