// Deviation curves of library.function: how far a second contour lies from a first along the
// first's normals, carried over onto a third contour, with the three contours resampled on a
// common grid of polar angles. Every polar conversion goes through the module's
// cartesian_to_polar as it stands at call time; while that is still the module's own operation,
// the searches convert natively, on several threads, without the interpreter lock.
#include "arrays.hpp"
#include "binder.hpp"
#include "own_attribute.hpp"
#include "unpack.hpp"

#include "camcore/cubic_spline.hpp"
#include "camcore/deviation.hpp"
#include "camcore/numeric.hpp"
#include "camcore/offset.hpp"
#include "camcore/polar.hpp"

#include <utility>
#include <vector>

namespace py = pybind11;
using namespace camgrind::bind;
using camcore::Point;

namespace {

// The module's own cartesian_to_polar, recorded when the module loads.
OwnAttribute own_cartesian_to_polar;

// One contour: the caller's array and its rows as float64 points.
struct DeviationContour {
    const char* name;
    py::array array;
    F64Array rows;

    camcore::PointSpan span() const { return span_of(rows); }
    std::size_t size() const { return static_cast<std::size_t>(rows.shape(0)); }
};

DeviationContour deviation_contour(py::handle obj, const char* name) {
    py::array a = two_dim_array(obj, name);
    if (a.shape(1) < 2)  // numpy's words for taking its y column
        throw py::index_error("index 1 is out of bounds for axis 1 with size " + std::to_string(a.shape(1)));
    if (a.shape(1) != 2)
        throw py::value_error(std::string(name) + " must be a two-column array of (x, y) rows, got " +
                              std::to_string(a.shape(1)) + " columns");
    require_real(a, name);
    return DeviationContour{name, a, F64Array(a)};
}

// `theta, r = cartesian_to_polar(x, y, clockwise=clockwise)` through the module's attribute.
std::pair<F64Array, F64Array> convert(const py::object& conv, py::handle x, py::handle y, py::handle clockwise) {
    py::tuple pair = unpack(conv(x, y, py::arg("clockwise") = clockwise), 2);
    F64Array theta(pair[0]), r(pair[1]);
    if (theta.size() != r.size())
        throw py::value_error("cartesian_to_polar gave " + std::to_string(theta.size()) + " angles for " +
                              std::to_string(r.size()) + " radii");
    return {std::move(theta), std::move(r)};
}

// The radius-over-angle interpolant of a contour, equal angles merged first.
camcore::CubicSpline interpolant(const std::pair<F64Array, F64Array>& polar, const char* name) {
    const camcore::PolarTable table = camcore::merge_equal_angles(polar.first.data(), polar.second.data(),
                                                                  static_cast<std::size_t>(polar.first.size()));
    if (table.theta.size() < 4)
        throw py::value_error(std::string(name) + " has " + std::to_string(table.theta.size()) +
                              " distinct polar angles; a cubic interpolant needs at least 4");
    return camcore::CubicSpline(table.theta, table.r);
}

// The three contours (points1, points2, points3) and their radius-over-angle interpolants
// (f1, f2, f3).
struct PolarForms {
    std::vector<DeviationContour> contours;
    std::vector<camcore::CubicSpline> radius;
};

// Every contour read and converted in turn, then the interpolants made in the same order.
PolarForms polar_forms(Call& c, const py::object& conv, py::handle clockwise) {
    static const char* const names[3] = {"points1", "points2", "points3"};
    PolarForms forms;
    std::vector<std::pair<F64Array, F64Array>> polar;
    for (int k = 0; k < 3; ++k) {
        forms.contours.push_back(deviation_contour(c[static_cast<std::size_t>(k)], names[k]));
        const py::array& a = forms.contours.back().array;
        polar.push_back(convert(conv, all_rows_column(a, 0), all_rows_column(a, 1), clockwise));
    }
    for (std::size_t k = 0; k < 3; ++k) forms.radius.push_back(interpolant(polar[k], forms.contours[k].name));
    return forms;
}

// The samples of the first contour and their unit normals.
struct SampleRun {
    std::vector<Point> points;
    std::vector<Point> normals;

    camcore::PointSpan span() const { return camcore::span_of(points); }
};

// The caller's num_samples is compared with the row count as the runtime compares, and read as a
// count only when the contour is to be thinned.
SampleRun samples_and_normals(const DeviationContour& first, py::handle num_samples) {
    const std::size_t n = first.size();
    const std::size_t num = py_le(py::int_(n), num_samples) ? n : row_count(num_samples, 0, "num_samples");
    SampleRun run;
    run.points = camcore::deviation_samples(first.span(), num);
    run.normals = camcore::open_left_normals(run.span());
    return run;
}

// The searches while cartesian_to_polar is the module's own: native, without the interpreter lock.
std::vector<camcore::Crossing> native_crossings(const SampleRun& run, const std::vector<double>& t,
                                                const camcore::CubicSpline& f2, py::handle clockwise) {
    const bool cw = py_truth(clockwise);
    py::gil_scoped_release release;
    return camcore::search_crossings(run.span(), run.normals, t, f2, cw);
}

// The searches through a replaced cartesian_to_polar: one call per sample.
std::vector<camcore::Crossing> host_crossings(const py::object& conv, const SampleRun& run,
                                              const std::vector<double>& t, const camcore::CubicSpline& f2,
                                              py::handle clockwise) {
    std::vector<camcore::Crossing> crossings;
    std::vector<double> scratch(camcore::kSearchPoints);
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        camcore::poll_every(i, 1);  // a host conversion per sample
        std::vector<double> x(camcore::kSearchPoints), y(camcore::kSearchPoints);
        camcore::search_line(run.points[i], run.normals[i], t, x.data(), y.data());
        const py::array_t<double> line = zip_columns(x.data(), y.data(), camcore::kSearchPoints);
        auto [theta, r] = convert(conv, all_rows_column(line, 0), all_rows_column(line, 1), clockwise);
        if (static_cast<std::size_t>(theta.size()) != camcore::kSearchPoints)
            throw py::value_error("cartesian_to_polar gave " + std::to_string(theta.size()) + " values for " +
                                  std::to_string(camcore::kSearchPoints) + " search points");
        crossings.push_back(camcore::best_match(run.points[i], run.normals[i], x.data(), y.data(), theta.data(),
                                                r.data(), f2, scratch.data()));
    }
    return crossings;
}

// The crossing of the second contour along every sample's normal, within search_range of it.
std::vector<camcore::Crossing> crossings_along_normals(const py::object& conv, const SampleRun& run,
                                                       py::handle search_range, const camcore::CubicSpline& f2,
                                                       py::handle clockwise) {
    const double range = as_double(search_range);
    const std::vector<double> t = camcore::linspace(-range, range, camcore::kSearchPoints);
    if (own_cartesian_to_polar.is_own(conv)) return native_crossings(run, t, f2, clockwise);
    return host_crossings(conv, run, t, f2, clockwise);
}

// A copy of the third contour, in its own element type, each row moved against the deviation
// vector of its nearest sample. A sample without a finite vector (coinciding neighbours give it
// no normal) moves nothing: its nearest rows take the nearest sample that has one.
py::object moved_third_contour(Call& c, const DeviationContour& third, const SampleRun& run,
                               const std::vector<Point>& vectors) {
    std::vector<Point> moves;
    {
        const camcore::PointSpan rows3 = third.span();
        py::gil_scoped_release release;
        moves = camcore::nearest_sample_vectors(rows3, run.span(), vectors);
    }
    py::object np = c.attr("np");
    py::object third_array = third.array.attr("copy")();
    py::array_t<double> move_rows = to_array(moves);
    np.attr("subtract")(third_array, move_rows, py::arg("out") = third_array, py::arg("casting") = "same_kind");
    return third_array;
}

py::array_t<double> new_vector(std::size_t n) { return py::array_t<double>(static_cast<py::ssize_t>(n)); }

// An (n, 2) float64 array of (angle, value) rows.
py::array_t<double> curve(const std::vector<double>& theta, const camcore::CubicSpline& f) {
    py::array_t<double> out = new_points(theta.size());
    Point* p = points_of(out);
    for (std::size_t i = 0; i < theta.size(); ++i) p[i] = {theta[i], f(theta[i])};
    return out;
}

py::dict out_of_range_arrays(const std::vector<camcore::OutOfRange>& records) {
    const std::size_t k = records.size();
    py::array_t<double> o1 = new_points(k), o2 = new_points(k), s1 = new_points(k), s2 = new_points(k);
    py::array_t<double> errors = new_vector(k), x_position = new_vector(k);
    for (std::size_t i = 0; i < k; ++i) {
        points_of(o1)[i] = records[i].original1;
        points_of(o2)[i] = records[i].original2;
        points_of(s1)[i] = records[i].sampled1;
        points_of(s2)[i] = records[i].sampled2;
        errors.mutable_data()[i] = records[i].error;
        x_position.mutable_data()[i] = records[i].x_position;
    }
    py::dict d;
    d["original_curve1"] = o1;
    d["original_curve2"] = o2;
    d["sampled_curve1"] = s1;
    d["sampled_curve2"] = s2;
    d["errors"] = errors;
    d["x_position"] = x_position;
    return d;
}

// The road of one comparison. Each conversion goes through the module's cartesian_to_polar as it
// stands now; the rules of every step (samples, searches, the table, the moves, the grid) are the
// core's.
py::object deviation_curves(Call& c) {
    py::object clockwise = c[5];
    py::object conv = c.attr("cartesian_to_polar");
    const PolarForms forms = polar_forms(c, conv, clockwise);
    const DeviationContour &first = forms.contours[0], &second = forms.contours[1], &third = forms.contours[2];
    const camcore::CubicSpline &f1 = forms.radius[0], &f2 = forms.radius[1], &f3 = forms.radius[2];
    const SampleRun run = samples_and_normals(first, c[4]);
    const std::vector<camcore::Crossing> crossings = crossings_along_normals(conv, run, c[3], f2, clockwise);

    const bool cw = py_truth(clockwise);
    const camcore::DeviationTable table = camcore::deviation_table(run.span(), run.normals, crossings, first.span(),
                                                                   second.span(), cw);
    py::object third_array = moved_third_contour(c, third, run, table.vectors);

    const std::vector<double> angles = camcore::common_angles(row_count(c[4], 0, "num_samples"), cw);
    return py::make_tuple(curve(angles, f1), curve(angles, f2), curve(angles, f3), to_array(table.differences),
                          third_array, out_of_range_arrays(table.out_of_range));
}

void register_deviation(py::module_& m) {
    own_cartesian_to_polar.record(m, "cartesian_to_polar");
    def_op(m, "deviation_curves",
           {arg("points1"), arg("points2"), arg("points3"), arg("search_range", py::float_(1.0)),
            arg("num_samples", py::int_(360)), arg("clockwise", py::bool_(false))},
           deviation_curves, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 61, register_deviation);
