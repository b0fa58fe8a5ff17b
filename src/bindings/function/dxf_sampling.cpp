// load_dxf_curve: the contour points of a DXF drawing. ezdxf reads the file and the entities'
// values; the sampling runs in the core.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arrays.hpp"
#include "binder.hpp"
#include "drawing_reading.hpp"
#include "files.hpp"
#include "sample_budget.hpp"
#include "camcore/bspline.hpp"
#include "camcore/contour_checks.hpp"
#include "camcore/dxf_sampling.hpp"
#include "camcore/errors.hpp"
#include "camcore/numfmt.hpp"
#include "camcore/recent_readings.hpp"
#include "camcore/road_checks.hpp"
#include "kept_readings.hpp"

namespace py = pybind11;
using namespace camgrind::bind;
using namespace camgrind::function;
using camcore::Point;

namespace {

Point xy_of(py::handle vec) { return Point{as_double(vec[py::int_(0)]), as_double(vec[py::int_(1)])}; }

std::vector<double> doubles_of(py::handle seq) {
    std::vector<double> out;
    for (py::handle v : seq) out.push_back(as_double(v));
    return out;
}

// The entity being read, for the errors that name it: its type and handle ("LINE entity 1F").
struct EntityName {
    std::string type;
    std::string handle;

    std::string text() const { return type + " entity " + handle; }
    [[noreturn]] void refuse(const std::string& what) const {
        throw camcore::Error(camcore::ErrorKind::Value, text() + ": " + what);
    }
};

EntityName name_of(py::handle entity, const std::string& type) {
    py::object handle = entity.attr("dxf").attr("get")("handle");
    return EntityName{type, handle.is_none() ? std::string("without a handle") : std::string(py::str(handle))};
}

// Geometry goes into the contour as it is read; a value that is not a finite number would give
// NaN rows (or an absurd count) further on, so it is refused here, with the entity named.
Point finite_xy(const EntityName& e, py::handle vec, const std::string& what) {
    const Point p = xy_of(vec);
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        e.refuse(what + " is not finite (" + camcore::float_repr(p.x) + ", " + camcore::float_repr(p.y) + ")");
    return p;
}

double finite_value(const EntityName& e, py::handle v, const std::string& what) {
    const double d = as_double(v);
    if (!std::isfinite(d)) e.refuse(what + " is not finite (" + camcore::float_repr(d) + ")");
    return d;
}

// The call's arguments, converted when an entity first needs them, so a drawing without such
// entities does not depend on them.
class ImportArgs {
public:
    ImportArgs(py::object np, py::object offset, py::object segment_length)
        : np_(std::move(np)), offset_obj_(std::move(offset)), seg_obj_(std::move(segment_length)) {}

    Point offset() {
        if (!offset_) {
            // numpy's own addition decides what may be added to a point (ints, floats, a scalar
            // for both); what comes out must still be one (dx, dy) pair of floats.
            py::array sum = np_.attr("add")(np_.attr("zeros")(2), offset_obj_);
            if (sum.ndim() != 1 || sum.shape(0) != 2 || sum.dtype().kind() != 'f')
                throw py::value_error("offset must be a pair of numbers (dx, dy)");
            py::array_t<double, py::array::c_style | py::array::forcecast> d(sum);
            offset_ = Point{d.at(0), d.at(1)};
        }
        return *offset_;
    }

    double segment_length() {
        if (!seg_) seg_ = as_double(seg_obj_);
        return *seg_;
    }

    // The segment length where an entity has converted it.
    std::optional<double> converted_segment_length() const { return seg_; }

    // The arguments as converted before.
    void take(Point offset, double segment_length) {
        offset_ = offset;
        seg_ = segment_length;
    }

private:
    py::object np_, offset_obj_, seg_obj_;
    std::optional<Point> offset_;
    std::optional<double> seg_;
};

bool flipped(py::handle dxf) {
    py::object e = dxf.attr("extrusion");
    return camcore::is_flipped_extrusion(as_double(e[py::int_(0)]), as_double(e[py::int_(1)]),
                                         as_double(e[py::int_(2)]));
}

// One (x, y, start width, end width, bulge) record per vertex; the bulge is 0 when absent.
std::vector<camcore::PolylineVertex> polyline_vertices(const EntityName& e, py::handle records, bool mirrored) {
    std::vector<camcore::PolylineVertex> out;
    for (py::handle rec : records) {
        const Point at = finite_xy(e, rec, "vertex " + std::to_string(out.size()));
        camcore::PolylineVertex v{at.x, at.y, 0.0};
        if (py::len(rec) > 4) v.bulge = as_double(rec[py::int_(4)]);
        if (mirrored) {
            // Seen from world +z the mirrored plane reverses every turn.
            v.x = -v.x;
            v.bulge = -v.bulge;
        }
        out.push_back(v);
    }
    return out;
}

// The (x, y, start width, end width, bulge) records of a light-weight polyline read in one piece
// from the vertex store that ezdxf keeps them in (one float64 row per vertex), the values that
// get_points("xyseb") hands out a tuple at a time. None where the store is not laid out so.
py::object packed_lwpolyline_records(py::handle entity, const py::object& np) {
    if (!py::hasattr(entity, "lwpoints")) return py::object();
    py::object store = entity.attr("lwpoints");
    if (!py::hasattr(store, "values")) return py::object();
    py::array values = np.attr("asarray")(store.attr("values"), py::arg("dtype") = "float64");
    const std::size_t n = py::len(entity);
    const bool rows = values.ndim() == 2 && values.shape(1) == 5 && static_cast<std::size_t>(values.shape(0)) == n;
    const bool flat = values.ndim() == 1 && static_cast<std::size_t>(values.shape(0)) == 5 * n;
    if (!rows && !flat) return py::object();
    return values.attr("reshape")(n, 5);
}

// Vertex records as polyline_vertices reads them, from a (n, 5) float64 array without a
// Python object per value.
std::vector<camcore::PolylineVertex> packed_vertices(const EntityName& e, const py::array& records, bool mirrored) {
    const F64Array a = py::reinterpret_borrow<py::object>(records);
    const std::size_t n = static_cast<std::size_t>(a.shape(0));
    const double* v = a.data();
    std::vector<camcore::PolylineVertex> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double* r = v + 5 * i;
        if (!std::isfinite(r[0]) || !std::isfinite(r[1]))
            e.refuse("vertex " + std::to_string(i) + " is not finite (" + camcore::float_repr(r[0]) + ", " +
                     camcore::float_repr(r[1]) + ")");
        out[i] = camcore::PolylineVertex{mirrored ? -r[0] : r[0], r[1], mirrored ? -r[4] : r[4]};
    }
    return out;
}

// The stored degree as an int; one beyond an int's range is refused as a degree above the
// spline limit is.
int spline_degree(py::handle spline) {
    py::object stored = spline.attr("dxf").attr("degree");
    py::object degree = py::reinterpret_steal<py::object>(PyNumber_Index(stored.ptr()));
    if (!degree) throw py::error_already_set();
    int overflow = 0;
    const long long d = PyLong_AsLongLongAndOverflow(degree.ptr(), &overflow);
    if (d == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow > 0 || d > camcore::kMaxSplineDegree)
        throw camcore::Error(camcore::ErrorKind::Value, camcore::spline_degree_too_large(py::str(degree)));
    if (overflow < 0 || d < 0)
        throw camcore::Error(camcore::ErrorKind::Value,
                             "spline degree is negative (" + std::string(py::str(degree)) + ")");
    return static_cast<int>(d);
}

// A SPLINE given by fit points only, as the B-spline ezdxf constructs through them (the curve
// ezdxf and the CAD programs draw): its control points, knots and degree.
struct FitSpline {
    py::object control_points, knots, weights;
    int degree;
};

FitSpline fit_point_spline(const EntityName& e, py::handle spline) {
    try {
        py::object tool = spline.attr("construction_tool")();
        py::object degree = tool.attr("degree");
        return FitSpline{tool.attr("control_points"), tool.attr("knots")(), tool.attr("weights")(), degree.cast<int>()};
    } catch (py::error_already_set& err) {
        if (!err.matches(PyExc_Exception)) throw;
        e.refuse("its fit points give no spline (" + py_str(err.value()) + ")");
    }
}

camcore::BSplineCurve spline_curve(const EntityName& e, py::handle spline, Point offset) {
    py::object control_points = spline.attr("control_points");
    py::object knots, weight_values;
    int degree = 0;
    if (py::len(control_points) == 0) {
        if (py::len(spline.attr("fit_points")) == 0)
            throw camcore::Error(camcore::ErrorKind::Index,
                                 e.text() + " has neither control points nor fit points and cannot be sampled");
        FitSpline fit = fit_point_spline(e, spline);
        control_points = fit.control_points;
        knots = fit.knots;
        weight_values = fit.weights;
        degree = fit.degree;
    } else {
        degree = spline_degree(spline);
        knots = spline.attr("knots");
        weight_values = spline.attr("weights");
    }
    std::vector<Point> ctrl;
    for (py::handle cp : control_points)
        ctrl.push_back(finite_xy(e, cp, "control point " + std::to_string(ctrl.size())) + offset);
    std::vector<double> weights = doubles_of(weight_values);
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (!std::isfinite(weights[i]))
            e.refuse("weight " + std::to_string(i) + " is not finite (" + camcore::float_repr(weights[i]) + ")");
    return camcore::BSplineCurve(degree, std::move(ctrl), doubles_of(knots), std::move(weights));
}

// An entity's points, added to an output: counted first, in the order of the drawing, with every
// check and printed line of its sampling; made once every entity has been counted, with nothing
// left to print.
using EntityPoints = std::function<void(camcore::PointOutput&, const camcore::MessageSink&)>;

EntityPoints polyline_points(const EntityName& name, py::handle entity, py::handle dxf, ImportArgs& args,
                             const py::object& np, camcore::DrawnEntity& rec) {
    bool mirrored = false;
    py::object records;
    if (name.type == "LWPOLYLINE") {
        mirrored = flipped(dxf);
        records = packed_lwpolyline_records(entity, np);
        if (!records) records = entity.attr("get_points")("xyseb");
    } else {
        // 3-D polylines and meshes lie in world coordinates whatever their extrusion.
        mirrored = py::bool_(entity.attr("is_2d_polyline")) && flipped(dxf);
        py::list recs;
        for (py::handle vertex : entity.attr("vertices")) recs.append(vertex.attr("format")("xyseb"));
        records = recs;
    }
    const bool closed = py::bool_(entity.attr("is_closed"));
    auto vertices = std::make_shared<const std::vector<camcore::PolylineVertex>>(
        py::isinstance<py::array>(records) ? packed_vertices(name, records, mirrored)
                                           : polyline_vertices(name, records, mirrored));
    camcore::describe_polyline(*vertices, closed, args.offset(), rec);
    return [&args, vertices, closed](camcore::PointOutput& out, const camcore::MessageSink& print) {
        camcore::add_polyline_points(*vertices, closed, args.offset(), args.segment_length(), out, print);
    };
}

// The spline's length is estimated once, when it is counted (the estimate prints how it ended).
EntityPoints spline_points(const EntityName& name, py::handle entity, ImportArgs& args, camcore::DrawnEntity& rec) {
    auto curve = std::make_shared<camcore::BSplineCurve>(spline_curve(name, entity, args.offset()));
    rec.start = curve->at(0.0);
    rec.end = curve->at(1.0);
    auto length = std::make_shared<std::optional<double>>();
    return [&args, curve, length](camcore::PointOutput& out, const camcore::MessageSink& print) {
        if (!*length) *length = camcore::estimate_curve_length(*curve, print);
        camcore::add_spline_points(*curve, **length, args.segment_length(), out);
    };
}

// The points of one entity, and in `rec` how they run (its shape, ends and drawn radius) for the
// checks of the road. The entity's values are read and checked here.
EntityPoints entity_points(const EntityName& name, py::handle entity, py::handle dxf, ImportArgs& args,
                           const py::object& np, camcore::DrawnEntity& rec) {
    const std::string& type = name.type;
    if (type == "LWPOLYLINE" || type == "POLYLINE") return polyline_points(name, entity, dxf, args, np, rec);
    if (type == "SPLINE") return spline_points(name, entity, args, rec);
    if (type == "LINE") {
        const Point d = args.offset();
        const Point start = finite_xy(name, dxf.attr("start"), "start point") + d;
        const Point end = finite_xy(name, dxf.attr("end"), "end point") + d;
        rec.start = start;
        rec.end = end;
        rec.start_step = rec.end_step = camcore::distance(start, end);
        return [&args, start, end](camcore::PointOutput& out, const camcore::MessageSink&) {
            camcore::add_line_points(start, end, args.segment_length(), out);
        };
    }
    if (type == "ARC") {
        const bool mirrored = flipped(dxf);
        Point center = finite_xy(name, dxf.attr("center"), "centre");
        if (mirrored) center.x = -center.x;
        const double radius = finite_value(name, dxf.attr("radius"), "radius");
        const double start = finite_value(name, dxf.attr("start_angle"), "start angle");
        const double end = finite_value(name, dxf.attr("end_angle"), "end angle");
        center = center + args.offset();
        std::tie(rec.start, rec.end) = camcore::arc_entity_ends(center, radius, start, end, mirrored);
        rec.radius = radius;
        return [&args, center, radius, start, end, mirrored](camcore::PointOutput& out, const camcore::MessageSink&) {
            camcore::add_arc_entity_points(center, radius, start, end, mirrored, args.segment_length(), out);
        };
    }
    if (type == "CIRCLE") {
        Point center = finite_xy(name, dxf.attr("center"), "centre");
        if (flipped(dxf)) center.x = -center.x;
        const double radius = finite_value(name, dxf.attr("radius"), "radius");
        rec.shape = camcore::EntityShape::Closed;
        rec.radius = radius;
        return [&args, center, radius](camcore::PointOutput& out, const camcore::MessageSink&) {
            camcore::add_circle_points(center + args.offset(), radius, args.segment_length(), out);
        };
    }
    // A POINT.
    const Point at = finite_xy(name, dxf.attr("location"), "location") + args.offset();
    rec.shape = camcore::EntityShape::Point;
    rec.start = rec.end = at;
    return [at](camcore::PointOutput& out, const camcore::MessageSink&) {
        if (out.counting())
            out.count(1, 0.0);
        else
            out.push_back(at);
    };
}

// ezdxf.readfile's own steps over the bytes of the file `filename`, read once: a binary drawing
// by its sentinel, then the test for a text drawing, the header's encoding and the read, each over
// a text stream of the bytes decoded as readfile's own opens of the file decode it.
py::object drawing_of_bytes(const py::str& filename, const py::bytes& data) {
    static constexpr char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";  // and its closing NUL
    const std::string_view bytes(PyBytes_AS_STRING(data.ptr()), static_cast<std::size_t>(py::len(data)));
    py::object drawing = py::module_::import("ezdxf.document").attr("Drawing");
    py::object doc;
    if (bytes.substr(0, sizeof kBinarySentinel) == std::string_view(kBinarySentinel, sizeof kBinarySentinel)) {
        py::object tags = py::module_::import("ezdxf.lldxf.tagger");
        doc = drawing.attr("load")(tags.attr("binary_tags_loader")(data, py::arg("errors") = "surrogateescape"));
    } else {
        py::module_ io = py::module_::import("io");
        const auto stream = [&](py::handle encoding, const char* errors) {
            return io.attr("TextIOWrapper")(io.attr("BytesIO")(data), py::arg("encoding") = encoding,
                                            py::arg("errors") = errors);
        };
        if (!py_truth(
                py::module_::import("ezdxf.lldxf.validator").attr("is_dxf_stream")(stream(py::none(), "ignore")))) {
            PyErr_SetObject(PyExc_OSError, (py::str("File '") + filename + py::str("' is not a DXF file.")).ptr());
            throw py::error_already_set();
        }
        py::module_ files = py::module_::import("ezdxf.filemanagement");
        py::object info = files.attr("dxf_stream_info")(stream(py::str("utf-8"), "ignore"));
        doc = files.attr("read")(stream(info.attr("encoding"), "surrogateescape"));
    }
    doc.attr("filename") = filename;
    return doc;
}

// ezdxf's reading of the file: from `data` (its bytes, read once) while the module's reader is
// ezdxf's own, else by the reader in its place, from the name. A file that ends early or is
// malformed gives ezdxf's structure error naming the file (the parser's own StopIteration or
// ValueError would not say what is wrong, nor where); a file that cannot be opened keeps the
// system's error.
py::object read_drawing(const Call& c, const py::object& filename, const std::optional<py::bytes>& data) {
    py::object ezdxf = c.attr("ezdxf");
    try {
        if (data) return drawing_of_bytes(py::str(filename), *data);
        return ezdxf.attr("readfile")(filename);
    } catch (py::error_already_set& e) {
        if (e.matches(PyExc_MemoryError) && py_str(e.value()).empty())
            raise_instead(PyExc_MemoryError, py_str(filename) + ": not enough memory to read the drawing", e.value());
        py::object structure = py::getattr(ezdxf, "DXFStructureError", py::none());
        py::object dxf_error = py::getattr(ezdxf, "DXFError", py::none());
        const bool malformed = e.matches(PyExc_StopIteration) || e.matches(PyExc_ValueError) ||
                               (!dxf_error.is_none() && e.matches(dxf_error));
        if (!malformed || structure.is_none()) throw;
        std::string why = py_str(e.value());
        if (why.empty()) why = "the file ends before its drawing does (cut short?)";
        py::object error = structure(py::str(filename) + py::str(": " + why));
        error.attr("__context__") = e.value();
        PyErr_SetObject(structure.ptr(), error.ptr());
        throw py::error_already_set();
    }
}

// The header's $INSUNITS as an integer, where it is one.
std::optional<long long> declared_units(const py::object& doc) {
    py::object value = doc.attr("header").attr("get")("$INSUNITS", py::none());
    if (value.is_none() || !PyLong_Check(value.ptr())) return std::nullopt;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- the reader

// The call's offset and segment length, converted now as the reader converts them, for the key
// under which its read is kept.
ReadingArguments converted_arguments(const Call& c, const py::object& np) {
    ImportArgs args(np, c[1], c[2]);
    return ReadingArguments{args.offset(), args.segment_length()};
}

// Under the road's sample budget, a drawing whose entities give the road's contour more samples
// than it takes, whatever their joins leave out, is refused from their count before any point is
// made; the text stays with the budget for the road to raise. Rows counted without the segment
// length are POINTs, which the road's contour never holds more of than the drawing has entities.
void check_budget(SampleBudget* budget, const py::object& filename, const camcore::PointOutput& counted,
                  std::size_t entities, const ImportArgs& args) {
    const std::optional<double> segment_length = args.converted_segment_length();
    if (budget == nullptr || !segment_length) return;
    const auto samples = static_cast<double>(counted.size());
    if (!camcore::beyond_contour_samples(samples, entities, *segment_length, budget->limit)) return;
    budget->refusal = beyond_budget_text(py_str(filename), counted.length(), samples, *segment_length, budget->limit);
    throw camcore::Error(camcore::ErrorKind::Value, budget->refusal);
}

// The points and record of the drawing `doc`, and the lines printed on the way (printed as they
// come, and kept in `read`).
void sample_drawing(const py::object& doc, const py::object& msp, const py::object& np, ImportArgs& args,
                    SampleBudget* budget, const py::object& filename, camcore::DrawingRead& read) {
    std::vector<Point>& points = read.points;
    const camcore::MessageSink print = [&read](const std::string& line) {
        print_line(line);
        read.printed.push_back(line);
    };
    camcore::DrawingReport& report = read.report;
    report.insunits = declared_units(doc);
    std::vector<std::pair<std::string, std::size_t>>& skipped = report.skipped;
    // Every entity is counted before any is sampled: a drawing beyond the limit of points is
    // refused before anything is made, and the points are made in one piece of memory.
    std::vector<EntityPoints> entity_samplers;
    camcore::PointOutput counted;

    for (py::handle entity : msp) {
        const std::string type = py::str(entity.attr("dxftype")());
        py::object dxf = entity.attr("dxf");
        if (type != "LWPOLYLINE" && type != "POLYLINE" && type != "LINE" && type != "ARC" && type != "CIRCLE" &&
            type != "POINT" && type != "SPLINE") {
            auto it = std::find_if(skipped.begin(), skipped.end(), [&](const auto& s) { return s.first == type; });
            if (it == skipped.end())
                skipped.emplace_back(type, 1);
            else
                ++it->second;
            continue;
        }
        const EntityName name = name_of(entity, type);
        camcore::DrawnEntity rec;
        rec.type = type;
        rec.handle = name.handle;
        rec.layer = py::str(dxf.attr("get")("layer", "0"));
        rec.first = counted.size();
        try {
            entity_samplers.push_back(entity_points(name, entity, dxf, args, np, rec));
            entity_samplers.back()(counted, print);
        } catch (const camcore::TooManyPoints& e) {
            name.refuse(e.what());
        }
        rec.last = counted.size();
        report.entities.push_back(std::move(rec));
    }
    // A contour drawn partly with entities that are not read must not lose them unnoticed.
    for (const auto& [type, count] : skipped)
        print("Warning: Unsupported entity type skipped: " + type + " (count: " + std::to_string(count) + ")");
    check_budget(budget, filename, counted, report.entities.size(), args);

    camcore::reserve_for(points, counted.size(), "points of the drawing");
    camcore::PointOutput out(points);
    const camcore::MessageSink printed_before = [](const std::string&) {};
    for (const EntityPoints& add : entity_samplers) add(out, printed_before);
}

py::object load_dxf_curve(Call& c) {
    const CollectorPaused paused;
    // Taken first, for this call alone. A kept reading is never beyond it: the kept ones hold at
    // most 64 MiB, some 4 million points.
    SampleBudget* const budget = take_sample_budget();
    py::object filename = c[0];
    require_name_without_nul(filename, "filename");
    // The file is read once, before anything else looks at it: the kept readings' key is the hash
    // of these bytes, and ezdxf reads them. A reader the host put in place reads the name itself.
    std::optional<py::bytes> data;
    if (own_drawing_reader(c))
        data = read_file_bytes(py::str(filename));  // the name as ezdxf takes it
    else
        require_regular_file(filename);
    // A drawing read again unchanged, with the same arguments, gives a new array of what it gave
    // and prints again what it printed.
    const std::optional<ReadingKey> key = data ? reading_key(c, converted_arguments, *data) : std::nullopt;
    if (std::shared_ptr<const camcore::DrawingRead> read = key ? kept_reading(*key) : nullptr) {
        return c.wrapped([&]() -> py::object {
            for (const std::string& line : read->printed) print_line(line);
            return reading_array(read);
        });
    }
    // Reading stands before the catch-all: ezdxf's and the system's errors reach the caller as they are.
    py::object doc = read_drawing(c, filename, data);
    data.reset();  // the drawing holds what it needs
    py::object msp = doc.attr("modelspace")();

    return c.wrapped([&]() -> py::object {
        py::object np = c.attr("np");
        ImportArgs args(np, c[1], c[2]);
        if (key) args.take(key->offset, key->segment_length);
        auto read = std::make_shared<camcore::DrawingRead>();
        sample_drawing(doc, msp, np, args, budget, filename, *read);
        py::array points = reading_array(read);
        if (key) keep_reading(*key, read);
        return std::move(points);
    });
}

void register_dxf_import(py::module_& m) {
    record_own_reader(m);
    // numpy's default integer array, as np.array([0, 0]) makes it
    py::object zero_offset = m.attr("np").attr("array")(py::make_tuple(0, 0));
    def_op(m, "load_dxf_curve", {arg("filename"), arg("offset", zero_offset), arg("segment_length", py::float_(0.01))},
           load_dxf_curve, Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(function, 10, register_dxf_import);
