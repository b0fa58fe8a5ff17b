// Circle and line fits, their error measures and the arc fitter of library.function.
#include "arrays.hpp"
#include "binder.hpp"
#include "records.hpp"
#include "camcore/arc_scan.hpp"
#include "camcore/errors.hpp"
#include "camcore/fit.hpp"
#include "camcore/numeric.hpp"

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

// Columns 0 and 1 of `points`, refused as numpy refuses `points[:, 0]` / `points[:, 1]`.
std::vector<camcore::Point> columns_of(const py::object& points) { return xy_columns(py::array(points)); }

// weight * mean(e) + (1 - weight) * max(e) with the host's arithmetic on `weight`, evaluated
// in the host's order. An empty e goes to numpy itself, which warns on the mean and refuses the
// maximum of nothing.
py::object weighted(Call& c, const std::vector<double>& e, const py::object& weight) {
    py::object np = c.attr("np");
    // The empty array is built only for an empty `e`, so numpy's own mean and max decide that
    // case: a warning on the mean, and an error on the max.
    py::object empty = e.empty() ? np.attr("empty")(0) : py::object();
    camcore::Deviation d{};
    if (!e.empty()) d = camcore::mean_and_max(e.data(), e.size());
    py::object f64 = np.attr("float64");
    py::object first = weight * (e.empty() ? np.attr("mean")(empty) : f64(d.mean));
    // `1 - weight` uses the host's subtraction, so a numpy scalar or a Python float weight keeps
    // its own type. For example, with weight 0.5 and e = {1, 3}, the mean is 2 and the max is 3,
    // giving 0.5*2 + 0.5*3 = 2.5.
    py::object share = py::int_(1) - weight;
    py::object second = share * (e.empty() ? np.attr("max")(empty) : f64(d.max));
    return first + second;
}

py::object fit_circle_least_squares(Call& c) {
    auto pts = columns_of(c[0]);
    // The centre and radius come back as numpy float64 values in the order (xc, yc, r).
    camcore::CircleFit f = camcore::fit_circle(camcore::span_of(pts));
    py::object f64 = c.attr("np").attr("float64");
    return py::make_tuple(f64(f.xc), f64(f.yc), f64(f.r));
}

py::object calculate_fit_error(Call& c) {
    auto pts = columns_of(c[0]);
    double xc = as_double(c[1]), yc = as_double(c[2]), r = as_double(c[3]);
    // There is one deviation per point, filled in by the core routine. An empty point set leaves
    // `e` empty, and `weighted` hands that case to numpy.
    std::vector<double> e(pts.size());
    camcore::radial_deviations(camcore::span_of(pts), xc, yc, r, e.data());
    return weighted(c, e, c[4]);
}

py::object fit_line(Call& c) {
    auto pts = columns_of(c[0]);
    camcore::LineFit f = camcore::fit_line(camcore::span_of(pts));
    py::object f64 = c.attr("np").attr("float64");
    return py::make_tuple(f64(f.m), f64(f.c));
}

py::object calculate_line_fit_error(Call& c) {
    auto pts = columns_of(c[0]);
    double m = as_double(c[1]), k = as_double(c[2]);
    std::vector<double> e(pts.size());
    // One deviation per point is taken against the line given by `m` and `k`. It is then weighted
    // like the circle error, with a default weight of 0.5.
    camcore::vertical_deviations(camcore::span_of(pts), m, k, e.data());
    return weighted(c, e, c[3]);
}

// Runs of consecutive indices, with the host's own `==`, `+ 1` and truth on the elements.
py::object split_failed_points(Call& c) {
    py::object indices = c[0];
    py::list groups;
    // An empty or falsy sequence returns an empty list before element 0 is indexed.
    if (!py_truth(indices)) return groups;
    py::list current;
    current.append(indices[py::int_(0)]);
    const py::ssize_t n = py::len(indices);
    for (py::ssize_t i = 1; i < n; ++i) {
        camcore::poll_every(static_cast<std::size_t>(i), 4096);
        py::object here = indices[py::int_(i)];
        py::object before = indices[py::int_(i - 1)];
        // For example, [3, 4, 5, 9, 10] splits into [[3, 4, 5], [9, 10]], because 9 is not 5 + 1.
        if (py_eq(here, before + py::int_(1))) {
            current.append(here);
        } else {
            groups.append(current);
            current = py::list();
            current.append(here);
        }
    }
    // The run still open when the loop ends is appended here; without this step the last group
    // would be lost.
    groups.append(current);
    return groups;
}

// The pair reduced to the short arc form, with the host's arithmetic on the given objects.
py::object optimize_angles(Call& c) {
    py::object s = mod_360(c[0]);
    py::object e = mod_360(c[1]);
    py::int_ half(180), full(360);
    // The end is moved by 360 whenever the two angles are more than 180 apart. For example, (350,
    // 10) becomes (350, 370), and (10, 350) becomes (10, -10).
    if (s < e) {
        if (e - s > half) e = e - full;
    } else {
        if (s - e > half) e = e + full;
    }
    return py::make_tuple(s, e);
}

py::object fit_arcs(Call& c) {
    py::object points = c[0];
    py::object np = c.attr("np");
    const py::ssize_t n_rows = py::len(points);
    py::list arcs;
    // With fewer than three rows, the result is an empty list plus an empty (0, 2, 2) array.
    // Neither the columns nor `max_error` are read in that case.
    if (n_rows < 3) return py::make_tuple(arcs, np.attr("empty")(py::make_tuple(0, 2, 2)));

    auto pts = columns_of(points);
    double max_error = as_double(c[1]);
    // The scan sees the points as plain doubles. `host_fit` then builds the result from it, using
    // the original `points` object and numpy.
    camcore::ArcScan scan = camcore::scan_arcs(camcore::span_of(pts), max_error);

    return host_fit(scan, camcore::span_of(pts), points, np);
}

void register_fitting(py::module_& m) {
    def_op(m, "fit_circle_least_squares", {arg("points")}, fit_circle_least_squares, Wrap::Yes);
    def_op(m, "calculate_fit_error", {arg("points"), arg("xc"), arg("yc"), arg("R"), arg("weight", py::float_(0.5))},
           calculate_fit_error, Wrap::Yes);
    def_op(m, "fit_line", {arg("points")}, fit_line, Wrap::No);
    def_op(m, "calculate_line_fit_error", {arg("points"), arg("m"), arg("c"), arg("weight", py::float_(0.5))},
           calculate_line_fit_error, Wrap::No);
    def_op(m, "split_failed_points", {arg("failed_indices")}, split_failed_points, Wrap::Yes);
    def_op(m, "optimize_angles", {arg("start_angle"), arg("end_angle")}, optimize_angles, Wrap::Yes);
    def_op(m, "fit_arcs", {arg("points"), arg("max_error")}, fit_arcs, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 40, register_fitting);
