#include "kept_readings.hpp"

#include <pybind11/numpy.h>

#include <cstddef>
#include <utility>

#include "own_attribute.hpp"
#include "unpack.hpp"
#include "wrapping.hpp"

namespace camgrind::function {

using namespace camgrind::bind;

namespace {

// The module's own reader, as it loaded (never released): while the module's ezdxf, its
// readfile and np are these, a drawing read again unchanged gives what it gave before.
OwnAttribute own_ezdxf, own_readfile, own_np;

// A few drawings (a run over the diameter range reads one), and no more than 64 MiB of them.
camcore::RecentReadings& recent_readings() {
    static camcore::RecentReadings* kept = new camcore::RecentReadings(4, std::size_t{64} << 20);
    return *kept;
}

// The SHA-256 digest of `data`.
std::string digest_of(const py::bytes& data) {
    return py::module_::import("hashlib").attr("sha256")(data).attr("digest")().cast<std::string>();
}

// The name of the file as the reader opens it (ezdxf reads str(filename)), for a text or a path
// of the runtime's own; nothing for other objects, whose text may change from call to call.
std::optional<py::str> plain_name(py::handle filename) {
    if (PyUnicode_CheckExact(filename.ptr())) return py::reinterpret_borrow<py::str>(filename);
    // Never released: the module outlives the interpreter's last call.
    static const py::handle paths = [] {
        py::module_ pathlib = py::module_::import("pathlib");
        return py::make_tuple(pathlib.attr("PurePosixPath"), pathlib.attr("PureWindowsPath"), pathlib.attr("PosixPath"),
                              pathlib.attr("WindowsPath"))
            .release();
    }();
    for (py::handle type : paths)
        if (reinterpret_cast<PyObject*>(Py_TYPE(filename.ptr())) == type.ptr()) return py::str(filename);
    return std::nullopt;
}

// Whether converting the arguments can have no effect beyond its result (numbers, and arrays or
// sequences of numbers, of the runtime's and numpy's own types), so that they may be converted
// before they are needed: only such calls are kept for a drawing read again.
bool plain_number(py::handle v) { return PyFloat_CheckExact(v.ptr()) || PyLong_CheckExact(v.ptr()); }
bool plain_offset(py::handle v) {
    if (plain_number(v)) return true;
    if (PyList_CheckExact(v.ptr()) || PyTuple_CheckExact(v.ptr())) {
        for (py::handle item : v)
            if (!plain_number(item)) return false;
        return true;
    }
    if (Py_TYPE(v.ptr()) != py::detail::npy_api::get().PyArray_Type_) return false;
    const char kind = py::reinterpret_borrow<py::array>(v).dtype().kind();
    return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f';
}

template <class T>
void append_bits(std::string& key, T v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

void record_own_reader(const py::module_& m) {
    own_ezdxf.record(m, "ezdxf");
    own_readfile.record(py::object(m.attr("ezdxf").attr("readfile")));
    own_np.record(m, "np");
}

bool own_drawing_reader(const Call& c) {
    py::object ezdxf = py::getattr(c.module, "ezdxf", py::none());
    return own_ezdxf.is_own(ezdxf) && own_readfile.is_own(py::getattr(ezdxf, "readfile", py::none()));
}

std::optional<ReadingKey> reading_key(const Call& c, ConvertArguments convert, const py::bytes& data) {
    py::object np = py::getattr(c.module, "np", py::none());
    if (!own_drawing_reader(c) || !own_np.is_own(np)) return std::nullopt;
    const std::optional<py::str> name = plain_name(c[0]);
    if (!name || !plain_number(c[2]) || !plain_offset(c[1])) return std::nullopt;
    ReadingKey key;
    const auto converted = [&] {
        const ReadingArguments args = convert(c, np);
        key.offset = args.offset;
        key.segment_length = args.segment_length;
    };
    if (!try_except(converted, [](py::handle) {})) return std::nullopt;
    py::bytes text = py::reinterpret_steal<py::bytes>(PyUnicode_AsEncodedString(name->ptr(), "utf-8", "surrogatepass"));
    if (!text) throw py::error_already_set();
    key.text = digest_of(data);
    append_bits(key.text, key.offset.x);
    append_bits(key.text, key.offset.y);
    append_bits(key.text, key.segment_length);
    key.text += std::string(text);
    return key;
}

std::shared_ptr<const camcore::DrawingRead> kept_reading(const ReadingKey& key) {
    return recent_readings().find(key.text);
}

void keep_reading(const ReadingKey& key, std::shared_ptr<const camcore::DrawingRead> read) {
    recent_readings().keep(key.text, std::move(read));
}

}  // namespace camgrind::function
