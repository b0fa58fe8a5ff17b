// Closed-curve fits of library.function: Fourier series and parametric polynomials of rising
// order until the largest point deviation meets the caller's threshold, the fit records with
// their evaluation operation, standard curve data sampled from a record, and the equation text.
#include "arrays.hpp"
#include "binder.hpp"

#include "camcore/curve_fit.hpp"
#include "camcore/errors.hpp"
#include "camcore/numeric.hpp"
#include "camcore/numfmt.hpp"

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace camgrind::bind;

namespace {

constexpr const char* kNoFit = "无法找到合适的拟合方案";

py::object linalg_error() { return py::module_::import("numpy.linalg").attr("LinAlgError"); }

py::object f64(double v) { return py::module_::import("numpy").attr("float64")(v); }

// Columns 0 and 1 of the closed run of points a fit is given.
struct FitPoints {
    std::vector<double> x, y;
};

FitPoints fit_points(py::handle points) {
    const F64Array a = real_table(points, "points", 2);
    return FitPoints{column_values(a, 0), column_values(a, 1)};
}

// `max_error <= threshold` with the runtime's comparison of a float64 and the caller's object.
bool error_within_threshold(double max_error, py::handle threshold) { return py_le(f64(max_error), threshold); }

void warn_threshold_unmet(py::handle threshold, double best) {
    print_line("警告：未能达到目标误差 " + py_str(threshold) + "，当前最佳误差：" + camcore::format_fixed(best, 6));
}

// A float64 table read in place by the core.
camcore::TableView table_view(const F64Array& a) {
    const auto rows = static_cast<std::size_t>(a.shape(0)), cols = static_cast<std::size_t>(a.shape(1));
    return camcore::TableView{a.data(), rows, cols, cols};
}

// The evaluation operation of a Fourier record: the basis of t_eval with the record's harmonic
// count, by the module's `_build_fourier_matrix` as it stands at call time, times the record's
// coefficient arrays as they stand at call time.
py::object fourier_function(py::handle module, py::object coeffs_x, py::object coeffs_y, std::size_t harmonics) {
    return make_callable(module, "fit_function", {arg("t_eval")}, [=](Call& c) -> py::object {
        py::object basis = c.attr("_build_fourier_matrix")(c[0], py::int_(harmonics));
        F64Array a = real_table(basis, "the Fourier basis", 0);
        const std::vector<double> cx = real_values(coeffs_x, "coeffs_x");
        const std::vector<double> cy = real_values(coeffs_y, "coeffs_y");
        const auto cols = static_cast<std::size_t>(a.shape(1));
        if (cx.size() != cols || cy.size() != cols)
            throw py::value_error("the Fourier basis has " + std::to_string(cols) + " columns but the coefficients " +
                                  std::to_string(cx.size()) + " and " + std::to_string(cy.size()) + " values");
        py::array_t<double> out = new_table(static_cast<std::size_t>(a.shape(0)), 2);
        camcore::basis_times_coefficients(table_view(a), cx.data(), out.mutable_data(), 2);
        camcore::basis_times_coefficients(table_view(a), cy.data(), out.mutable_data() + 1, 2);
        return out;
    });
}

// The evaluation operation of a polynomial record: numpy's polyval of the record's coefficient
// arrays, as they stand at call time, at t_eval.
py::object polynomial_function(py::handle module, py::object coeffs_x, py::object coeffs_y) {
    return make_callable(module, "fit_function", {arg("t_eval")}, [=](Call& c) -> py::object {
        const std::vector<double> t = real_values(c[0], "t_eval");
        const std::vector<double> cx = real_values(coeffs_x, "coeffs_x");
        const std::vector<double> cy = real_values(coeffs_y, "coeffs_y");
        py::array_t<double> out = new_table(t.size(), 2);
        double* o = out.mutable_data();
        for (std::size_t i = 0; i < t.size(); ++i) {
            o[2 * i] = camcore::polyval(cx.data(), cx.size(), 1, t[i]);
            o[2 * i + 1] = camcore::polyval(cy.data(), cy.size(), 1, t[i]);
        }
        return out;
    });
}

// A fit record: keys in the order the host reads them.
py::dict fit_record(const char* order_key, std::size_t order, py::object coeffs_x, py::object coeffs_y,
                    const camcore::Deviation& d, py::object fit_function, const char* method) {
    py::dict equation;
    equation["coeffs_x"] = coeffs_x;
    equation["coeffs_y"] = coeffs_y;
    equation[order_key] = py::int_(order);
    py::dict record;
    record["equation"] = equation;
    record["max_error"] = f64(d.max);
    record["mean_error"] = f64(d.mean);
    record["fit_function"] = fit_function;
    record["method"] = py::str(method);
    return record;
}

py::dict fourier_record(Call& c, const camcore::CurveFit& f, std::size_t harmonics) {
    py::array_t<double> cx = float_array(f.coeffs_x), cy = float_array(f.coeffs_y);
    return fit_record("n_harmonics", harmonics, cx, cy, f.deviation, fourier_function(c.module, cx, cy, harmonics),
                      "fourier");
}

py::dict polynomial_record(Call& c, const camcore::CurveFit& f, std::size_t degree) {
    py::array_t<double> cx = float_array(f.coeffs_x), cy = float_array(f.coeffs_y);
    return fit_record("degree", degree, cx, cy, f.deviation, polynomial_function(c.module, cx, cy), "polynomial");
}

// The basis the module's `_build_fourier_matrix` gives for the highest order; the fits read its
// first 2 harmonics + 1 columns.
struct HighestOrderBasis {
    F64Array array;
    camcore::TableView columns;
};

HighestOrderBasis highest_order_basis(Call& c, const std::vector<double>& t, std::size_t harmonics) {
    py::object basis = c.attr("_build_fourier_matrix")(float_array(t), py::int_(harmonics));
    F64Array a = real_table(basis, "the Fourier basis", 0);
    const auto columns = static_cast<py::ssize_t>(2 * harmonics + 1);
    if (a.shape(0) != static_cast<py::ssize_t>(t.size()) || a.shape(1) < columns)
        throw py::value_error("_build_fourier_matrix gave an array of shape (" + std::to_string(a.shape(0)) + ", " +
                              std::to_string(a.shape(1)) + "), not (" + std::to_string(t.size()) + ", " +
                              std::to_string(columns) + ")");
    camcore::TableView view = table_view(a);
    view.cols = static_cast<std::size_t>(columns);
    return HighestOrderBasis{std::move(a), view};
}

// The chosen order's record; without a fit that met the threshold, after a printed warning.
template <class Fit, class Record>
py::object chosen(const std::optional<camcore::OrderChoice<Fit>>& choice, py::handle threshold, Record&& record) {
    if (!choice) camcore::raise(camcore::ErrorKind::Runtime, kNoFit);
    if (!choice->met) warn_threshold_unmet(threshold, choice->fit.deviation.max);
    return record(*choice);
}

// The Fourier fits of every harmonic count the points allow, from one factorisation of the
// module's basis for the highest count; empty when there is no count to try, or when that basis
// raises numpy's LinAlgError (every count would fail alike).
std::optional<camcore::OrderChoice<camcore::CurveFit>> fourier_choice(Call& c, const FitPoints& p,
                                                                      py::handle threshold) {
    const std::size_t n = p.x.size();
    const std::size_t max_harmonics = camcore::kFourierOrders.last(n);
    if (max_harmonics < camcore::kFourierOrders.first) return std::nullopt;
    std::optional<HighestOrderBasis> basis;
    try {
        basis = highest_order_basis(c, camcore::linspace_no_endpoint(0.0, 2.0 * camcore::kPi, n), max_harmonics);
    } catch (py::error_already_set& e) {
        if (!e.matches(linalg_error())) throw;
        return std::nullopt;
    }
    const camcore::FourierSeriesFit fits(basis->columns, p.x, p.y);
    auto fit_at = [&](std::size_t k) -> std::optional<camcore::CurveFit> {
        try {
            return fits.fit(k);
        } catch (const camcore::Error& e) {
            if (e.kind() != camcore::ErrorKind::LinAlg) throw;
            return std::nullopt;  // the solver failed at this order only
        }
    };
    auto meets_threshold = [&](const camcore::CurveFit& f) {
        return error_within_threshold(f.deviation.max, threshold);
    };
    return camcore::raise_order<camcore::CurveFit>(camcore::kFourierOrders, n, fit_at, meets_threshold);
}

py::object fourier_fit(Call& c) {
    const FitPoints p = fit_points(c[0]);
    const py::object threshold = c[1];
    return chosen(fourier_choice(c, p, threshold), threshold,
                  [&](const camcore::OrderChoice<camcore::CurveFit>& k) { return fourier_record(c, k.fit, k.order); });
}

// polyfit's solve of one coordinate, its steps shared between the degrees: numpy's lstsq (the
// module's, looked up once per fit) of the scaled Vandermonde matrix, unscaled by the core.
// The coordinates are solved apart: at high degrees the matrix is so badly conditioned that one
// solve of both, which rounds differently, moves the fitted points by up to 1e-6.
class PolyfitSolver {
public:
    PolyfitSolver(Call& c, const camcore::PolyfitDesign& design, std::size_t n)
        : design_(design),
          lstsq_(c.attr("np").attr("linalg").attr("lstsq")),
          rank_warning_(c.attr("np").attr("exceptions").attr("RankWarning")),
          rcond_(static_cast<double>(n) * std::numeric_limits<double>::epsilon()) {}

    // The coefficients of degree d, highest power first, that fit `values` through the scaled
    // matrix `lhs`; polyfit's RankWarning when lstsq finds the matrix short of full rank.
    std::vector<double> solve(const py::array_t<double>& lhs, const py::array_t<double>& values, std::size_t d) const {
        py::tuple solution = lstsq_(lhs, values, rcond_);
        const std::vector<double> scaled = real_values(solution[0], "lstsq's solution");
        if (scaled.size() != d + 1)
            throw py::value_error("lstsq gave " + std::to_string(scaled.size()) + " coefficients for degree " +
                                  std::to_string(d));
        std::vector<double> coeffs = design_.unscaled(d, scaled.data());
        if (!py_eq(solution[2], py::int_(d + 1)) &&
            PyErr_WarnEx(rank_warning_.ptr(), "Polyfit may be poorly conditioned", 1) != 0)
            throw py::error_already_set();
        return coeffs;
    }

private:
    const camcore::PolyfitDesign& design_;
    py::object lstsq_, rank_warning_;
    py::float_ rcond_;
};

// The polynomial fits of every degree the points allow, each coordinate solved by polyfit's
// steps; a degree whose solve raises numpy's LinAlgError is skipped.
std::optional<camcore::OrderChoice<camcore::CurveFit>> polynomial_choice(Call& c, const FitPoints& p,
                                                                         py::handle threshold) {
    const std::size_t n = p.x.size();
    const std::vector<double> t = camcore::linspace(0.0, 1.0, n);
    const py::array_t<double> x_array = float_array(p.x), y_array = float_array(p.y);
    const camcore::PolyfitDesign design(t, camcore::kPolynomialOrders.last(n));
    const PolyfitSolver solver(c, design, n);
    const py::object linalg = linalg_error();
    auto fit_at = [&](std::size_t d) -> std::optional<camcore::CurveFit> {
        py::array_t<double> lhs = new_table(n, d + 1);
        design.write(d, lhs.mutable_data());
        camcore::CurveFit f;
        try {
            f.coeffs_x = solver.solve(lhs, x_array, d);
            f.coeffs_y = solver.solve(lhs, y_array, d);
        } catch (py::error_already_set& e) {
            if (!e.matches(linalg)) throw;
            return std::nullopt;  // the solver failed at this degree only
        }
        f.deviation = camcore::polynomial_deviation(f.coeffs_x, f.coeffs_y, t, p.x, p.y);
        return f;
    };
    auto meets_threshold = [&](const camcore::CurveFit& f) {
        return error_within_threshold(f.deviation.max, threshold);
    };
    return camcore::raise_order<camcore::CurveFit>(camcore::kPolynomialOrders, n, fit_at, meets_threshold);
}

py::object polynomial_fit(Call& c) {
    const FitPoints p = fit_points(c[0]);
    const py::object threshold = c[1];
    return chosen(polynomial_choice(c, p, threshold), threshold, [&](const camcore::OrderChoice<camcore::CurveFit>& k) {
        return polynomial_record(c, k.fit, k.order);
    });
}

// The fits compare their float64 errors with the threshold and test the answer's truth: a
// threshold for which either fails (text, None, a sequence of several numbers) is no real number.
void check_threshold(py::handle threshold) {
    auto refuse = [&] {
        throw py::type_error(std::string("max_error_threshold 必须是实数，实际为 ") +
                             Py_TYPE(threshold.ptr())->tp_name);
    };
    py::object le = py::reinterpret_steal<py::object>(PyObject_RichCompare(f64(0.0).ptr(), threshold.ptr(), Py_LE));
    if (!le) {
        py::error_already_set e;
        if (!e.matches(PyExc_TypeError)) throw e;
        refuse();
    }
    if (PyObject_IsTrue(le.ptr()) < 0) {
        py::error_already_set e;
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw e;
        refuse();
    }
}

// The caller's input, checked before a fit is chosen: the fits would fail on it only under their
// own names, with texts about their inner steps.
void check_fit_input(py::handle points, py::handle threshold, const char* method, const camcore::OrderLimits& orders) {
    py::array a = py::module_::import("numpy").attr("asarray")(points);
    if (a.ndim() != 2 || a.shape(1) < 2)
        throw py::value_error("points 必须是 (n, 2) 的点数组，实际形状为 " + py_str(a.attr("shape")));
    require_real(a, "points");
    check_threshold(threshold);
    const auto n = static_cast<std::size_t>(a.shape(0));
    const std::size_t fewest = orders.fewest_points();
    if (n < fewest)
        throw py::value_error(std::string(method) + " 拟合至少需要 " + std::to_string(fewest) + " 个点，实际只有 " +
                              std::to_string(n) + " 个");
}

py::object fit_cam_curve(Call& c) {
    py::object points = c[0], threshold = c[1], method = c[2];
    if (py_eq(method, py::str("fourier"))) {
        check_fit_input(points, threshold, "fourier", camcore::kFourierOrders);
        return c.attr("_fourier_fit")(points, threshold);
    }
    if (py_eq(method, py::str("polynomial"))) {
        check_fit_input(points, threshold, "polynomial", camcore::kPolynomialOrders);
        return c.attr("_polynomial_fit")(points, threshold);
    }
    throw py::value_error("method 必须是 'fourier' 或 'polynomial'");
}

// 2 n_harmonics + 1 columns from an integer harmonic count, as numpy's zeros takes its shape.
std::size_t basis_columns(py::handle n_harmonics) {
    py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(n_harmonics.ptr()));
    if (!index) throw py::error_already_set();
    py::object columns = index * py::int_(2) + py::int_(1);
    if (columns < py::int_(0)) throw py::value_error("negative dimensions are not allowed");
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(columns.ptr(), &overflow);
    if (overflow != 0) throw py::value_error("n_harmonics " + py_str(index) + " is too large");
    return camcore::checked_count(static_cast<double>(v), "number of Fourier basis columns");
}

py::object build_fourier_matrix(Call& c) {
    const std::vector<double> t = real_values(c[0], "t");
    const std::size_t columns = basis_columns(c[1]);
    camcore::checked_count(static_cast<double>(t.size()) * static_cast<double>(columns), "Fourier basis size");
    py::array_t<double> out = new_table(t.size(), columns);
    camcore::fourier_basis(t.data(), t.size(), (columns - 1) / 2, out.mutable_data());
    return out;
}

py::object generate_standard_curve_data(Call& c) {
    py::object result = c[0];
    py::object method = result[py::str("method")];
    const std::size_t n = row_count(c[1], 0, "number of curve points");
    const double end = py_eq(method, py::str("fourier")) ? 2.0 * camcore::kPi : 1.0;
    const py::array_t<double> grid = float_array(camcore::linspace_no_endpoint(0.0, end, n));
    return result[py::str("fit_function")](grid);
}

// ---------------------------------------------------------------- the equation text

std::string six_decimals(py::handle v) { return py_format(v, ".6f"); }

// " + c" for c >= 0 (the runtime's comparison), else " - |c|".
std::string signed_term(py::handle c) {
    if (py_ge(c, py::int_(0))) return " + " + six_decimals(c);
    py::object magnitude = py::reinterpret_steal<py::object>(PyNumber_Absolute(c.ptr()));
    if (!magnitude) throw py::error_already_set();
    return " - " + six_decimals(magnitude);
}

std::string fourier_line(const char* head, py::handle coeffs, py::handle n_harmonics) {
    std::string line = std::string(head) + six_decimals(coeffs[py::int_(0)]);
    for (py::handle k : builtin("range")(1, py::reinterpret_borrow<py::object>(n_harmonics) + py::int_(1))) {
        py::object index = py::reinterpret_borrow<py::object>(k);
        const std::string kt = py_str(k) + "*t)";
        line += signed_term(coeffs[index * py::int_(2) - py::int_(1)]) + "*cos(" + kt;
        line += signed_term(coeffs[index * py::int_(2)]) + "*sin(" + kt;
    }
    return line;
}

std::string polynomial_line(const char* head, py::handle coeffs, py::handle degree) {
    std::string line = head;
    std::size_t i = 0;
    for (py::handle coeff : coeffs) {
        line += i == 0 ? six_decimals(coeff) : signed_term(coeff);
        py::object power = py::reinterpret_borrow<py::object>(degree) - py::int_(i);
        if (py_eq(power, py::int_(1)))
            line += "*t";
        else if (!py_eq(power, py::int_(0)))
            line += "*t^" + py_format(power, "");
        ++i;
    }
    return line;
}

py::object print_equation(Call& c) {
    py::object result = c[0];
    const std::string rule(60, '=');
    std::vector<std::string> out = {rule, "拟合曲线方程:", rule};
    py::object method = result[py::str("method")];
    if (py_eq(method, py::str("fourier"))) {
        py::object equation = result[py::str("equation")];
        py::object cx = equation[py::str("coeffs_x")], cy = equation[py::str("coeffs_y")];
        py::object n_harmonics = equation[py::str("n_harmonics")];
        const std::string x_eq = fourier_line("X(t) = ", cx, n_harmonics);
        const std::string y_eq = fourier_line("Y(t) = ", cy, n_harmonics);
        out.insert(out.end(), {"傅里叶级数形式 (参数方程, t ∈ [0, 2π]):", "", "X(t) = a₀ + Σ(aₖcos(kt) + bₖsin(kt))",
                               "Y(t) = c₀ + Σ(cₖcos(kt) + dₖsin(kt))", "", "具体系数:", "", x_eq, "", y_eq, "",
                               "谐波数: " + py_format(n_harmonics, "")});
    } else if (py_eq(method, py::str("polynomial"))) {
        py::object equation = result[py::str("equation")];
        py::object cx = equation[py::str("coeffs_x")], cy = equation[py::str("coeffs_y")];
        py::object degree = equation[py::str("degree")];
        const std::string x_eq = polynomial_line("X(t) = ", cx, degree);
        const std::string y_eq = polynomial_line("Y(t) = ", cy, degree);
        out.insert(out.end(), {"多项式参数方程形式 (t ∈ [0, 1]):", "", x_eq, "", y_eq, "",
                               "多项式度数: " + py_format(degree, "")});
    }
    out.push_back("");
    out.push_back("最大误差: " + six_decimals(result[py::str("max_error")]));
    out.push_back("平均误差: " + six_decimals(result[py::str("mean_error")]));
    out.push_back(rule);
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i) text += (i == 0 ? "" : "\n") + out[i];
    return py::str(text);
}

void register_curve_fit(py::module_& m) {
    def_op(m, "fit_cam_curve",
           {arg("points"), arg("max_error_threshold", py::float_(0.01)), arg("method", py::str("fourier"))},
           fit_cam_curve, Wrap::No);
    def_op(m, "_build_fourier_matrix", {arg("t"), arg("n_harmonics")}, build_fourier_matrix, Wrap::No);
    def_op(m, "_fourier_fit", {arg("points"), arg("max_error_threshold")}, fourier_fit, Wrap::Yes);
    def_op(m, "_polynomial_fit", {arg("points"), arg("max_error_threshold")}, polynomial_fit, Wrap::Yes);
    def_op(m, "generate_standard_curve_data", {arg("result"), arg("num_points", py::int_(100))},
           generate_standard_curve_data, Wrap::Yes);
    def_op(m, "print_equation", {arg("result")}, print_equation, Wrap::Yes);
}

}  // namespace

CAMGRIND_REGISTER(function, 75, register_curve_fit);
