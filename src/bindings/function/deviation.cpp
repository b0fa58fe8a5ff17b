// Deviation curves of library.function: how far a second contour lies from a first along the
// first's normals, carried over onto a third contour, with the three contours resampled on a
// common grid of polar angles. Every polar conversion goes through the module's
// cartesian_to_polar as it stands at call time; while that is still the module's own operation,
// the searches convert natively, on several threads, without the interpreter lock.
#include "arrays.hpp"
#include "binder.hpp"
#include "unpack.hpp"

#include "camcore/cubic_spline.hpp"
#include "camcore/deviation.hpp"
#include "camcore/numeric.hpp"
#include "camcore/offset.hpp"
#include "camcore/polar.hpp"

#include <optional>

namespace py = pybind11;
using namespace camgrind::bind;
using camcore::Point;

namespace {

// The module's own cartesian_to_polar, kept when the module loads (never released).
PyObject* g_own_cartesian_to_polar = nullptr;

py::object all_rows_column(py::handle a, int col) {
    return a[py::make_tuple(py::slice(py::none(), py::none(), py::none()), col)];
}

// One contour: the caller's array and its rows as float64 points.
struct Contour {
    const char* name;
    py::array array;
    F64Array rows;

    camcore::PointSpan span() const { return span_of(rows); }
    std::size_t size() const { return static_cast<std::size_t>(rows.shape(0)); }
};

Contour contour_of(py::handle obj, const char* name) {
    py::array a = two_dim_array(obj, name);
    if (a.shape(1) < 2)  // numpy's words for taking its y column
        throw py::index_error("index 1 is out of bounds for axis 1 with size " + std::to_string(a.shape(1)));
    if (a.shape(1) != 2)
        throw py::value_error(std::string(name) + " must be a two-column array of (x, y) rows, got " +
                              std::to_string(a.shape(1)) + " columns");
    require_real(a, name);
    return Contour{name, a, F64Array(a)};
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

py::array_t<double> new_vector(std::size_t n) { return py::array_t<double>(static_cast<py::ssize_t>(n)); }

// An (n, 2) float64 array of (angle, value) rows.
py::array_t<double> curve(const std::vector<double>& theta, const camcore::CubicSpline& f) {
    py::array_t<double> out = new_points(theta.size());
    Point* p = points_of(out);
    for (std::size_t i = 0; i < theta.size(); ++i) p[i] = {theta[i], f(theta[i])};
    return out;
}

// One out-of-range sample: the rows its record names.
struct OutOfRange {
    Point original1, original2, sampled1, sampled2;
    double error, x_position;
};

py::dict out_of_range_arrays(const std::vector<OutOfRange>& records) {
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

py::object deviation_curves(Call& c) {
    py::object clockwise = c[5];
    py::object conv = c.attr("cartesian_to_polar");

    // Polar form of the three contours, then their interpolants.
    std::optional<Contour> contours[3];
    std::pair<F64Array, F64Array> polar[3];
    for (int k = 0; k < 3; ++k) {
        static const char* const names[3] = {"points1", "points2", "points3"};
        contours[k] = contour_of(c[k], names[k]);
        polar[k] = convert(conv, all_rows_column(contours[k]->array, 0), all_rows_column(contours[k]->array, 1),
                           clockwise);
    }
    const Contour& k1 = *contours[0];
    const Contour& k2 = *contours[1];
    const Contour& k3 = *contours[2];
    const camcore::CubicSpline f1 = interpolant(polar[0], k1.name);
    const camcore::CubicSpline f2 = interpolant(polar[1], k2.name);
    const camcore::CubicSpline f3 = interpolant(polar[2], k3.name);

    // Samples of the first contour and their normals.
    const std::size_t n = k1.size();
    std::vector<Point> samples;
    if (py_le(py::int_(n), c[4])) {
        samples.assign(k1.span().begin(), k1.span().end());
    } else {
        for (std::size_t i : camcore::sample_indices(n, row_count(c[4], 0, "num_samples")))
            samples.push_back(k1.span()[i]);
    }
    const camcore::PointSpan sample_span = camcore::span_of(samples);
    const std::vector<Point> normals = camcore::open_left_normals(sample_span);

    // The search along every normal.
    const double search_range = as_double(c[3]);
    const std::vector<double> t = camcore::linspace(-search_range, search_range, camcore::kSearchPoints);
    std::vector<camcore::Crossing> crossings;
    if (conv.ptr() == g_own_cartesian_to_polar) {
        const bool cw = py_truth(clockwise);
        py::gil_scoped_release release;
        crossings = camcore::search_crossings(sample_span, normals, t, f2, cw);
    } else {
        std::vector<double> scratch(camcore::kSearchPoints);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            camcore::poll_every(i, 1);  // a host conversion per sample
            py::array_t<double> line = new_points(camcore::kSearchPoints);
            Point* lp = points_of(line);
            std::vector<double> x(camcore::kSearchPoints), y(camcore::kSearchPoints);
            camcore::search_line(samples[i], normals[i], t, x.data(), y.data());
            for (std::size_t j = 0; j < camcore::kSearchPoints; ++j) lp[j] = {x[j], y[j]};
            auto [theta, r] = convert(conv, all_rows_column(line, 0), all_rows_column(line, 1), clockwise);
            if (static_cast<std::size_t>(theta.size()) != camcore::kSearchPoints)
                throw py::value_error("cartesian_to_polar gave " + std::to_string(theta.size()) + " values for " +
                                      std::to_string(camcore::kSearchPoints) + " search points");
            crossings.push_back(camcore::best_match(samples[i], normals[i], x.data(), y.data(), theta.data(), r.data(),
                                                    f2, scratch.data()));
        }
    }

    // The table of deviations, the deviation vectors and the out-of-range records.
    const bool cw = py_truth(clockwise);
    py::array_t<double> differences = new_points(samples.size());
    Point* diff = points_of(differences);
    std::vector<Point> vectors(samples.size());
    std::vector<OutOfRange> records;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const camcore::Crossing& x = crossings[i];
        const double degrees = camcore::to_degrees(camcore::polar_angle(samples[i].x, samples[i].y, cw));
        diff[i] = {degrees, x.deviation};
        vectors[i] = {x.deviation * normals[i].x, x.deviation * normals[i].y};
        if (x.out_of_range()) {
            const Point o1 = k1.span()[camcore::nearest_row(k1.span(), samples[i])];
            const Point o2 = k2.span()[camcore::nearest_row(k2.span(), x.point)];
            records.push_back({o1, o2, samples[i], x.point, x.deviation, degrees});
        }
    }

    // The third contour moved against the deviation vector of its nearest sample. A sample
    // without a finite vector (coinciding neighbours give it no normal) moves nothing: its
    // nearest rows take the nearest sample that has one.
    std::vector<Point> moves;
    {
        const camcore::PointSpan rows3 = k3.span();
        py::gil_scoped_release release;
        moves = camcore::nearest_sample_vectors(rows3, sample_span, vectors);
    }
    py::object np = c.attr("np");
    py::object third_array = k3.array.attr("copy")();
    py::array_t<double> move_rows = to_array(moves);
    np.attr("subtract")(third_array, move_rows, py::arg("out") = third_array, py::arg("casting") = "same_kind");

    // The three contours on the common grid of angles.
    const std::size_t num = row_count(c[4], 0, "num_samples");
    const double turn = 2.0 * camcore::kPi;
    const std::vector<double> sample_theta = cw ? camcore::linspace_no_endpoint(turn, 0.0, num)
                                                : camcore::linspace_no_endpoint(0.0, turn, num);

    return py::make_tuple(curve(sample_theta, f1), curve(sample_theta, f2), curve(sample_theta, f3), differences,
                          third_array, out_of_range_arrays(records));
}

void register_deviation(py::module_& m) {
    g_own_cartesian_to_polar = py::object(m.attr("cartesian_to_polar")).release().ptr();
    def_op(m, "deviation_curves",
           {arg("points1"), arg("points2"), arg("points3"), arg("search_range", py::float_(1.0)),
            arg("num_samples", py::int_(360)), arg("clockwise", py::bool_(false))},
           deviation_curves, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 61, register_deviation);
