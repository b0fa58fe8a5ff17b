// The drawings load_dxf_curve read last, kept by content: a drawing read again unchanged (the same
// bytes, with the same arguments) gives what its first read gave, without ezdxf's read. Kept only
// while the module's own reader, its readfile and numpy are in place and the arguments convert
// without effects of their own. Also the pause of Python's cyclic collector while a drawing is read.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <string>

#include "binding.hpp"
#include "camcore/geometry.hpp"
#include "camcore/recent_readings.hpp"

namespace camgrind::function {

namespace py = pybind11;

// The call's offset and segment length as the reader converts them.
struct ReadingArguments {
    camcore::Point offset;
    double segment_length;
};

// What a read of a call is kept under (`text`: the file's bytes, hashed, with every argument: the
// name, the offset and the segment length as the read takes them), and those arguments.
struct ReadingKey {
    std::string text;
    camcore::Point offset;
    double segment_length;
};

// Records the module's ezdxf, its readfile and np as the module binds them (never released).
void record_own_reader(const py::module_& m);

// Converts the arguments of call `c` with the module's numpy `np`, as the reader would.
using ConvertArguments = ReadingArguments (*)(const bind::Call& c, const py::object& np);

// Whether the module's ezdxf and its readfile are still the ones it bound: then the reader reads
// the drawing's bytes once and hands them to ezdxf's own steps of readfile.
bool own_drawing_reader(const bind::Call& c);

// The key of call `c` of load_dxf_curve(filename, offset, segment_length), whose file held
// `data` when it was read; nothing where the call must be read (a reader or numpy that the host
// replaced, arguments whose conversion could do more than convert or that `convert` refuses, a
// name that is no plain text or path).
std::optional<ReadingKey> reading_key(const bind::Call& c, ConvertArguments convert, const py::bytes& data);

// The read kept under `key` (now the most recent), or null.
std::shared_ptr<const camcore::DrawingRead> kept_reading(const ReadingKey& key);

// Keeps `read` under `key`: the read was made of the very bytes the key was made of.
void keep_reading(const ReadingKey& key, std::shared_ptr<const camcore::DrawingRead> read);

// Python's cyclic collector, paused while the reader runs (a drawing's read makes objects by the
// hundred thousand, and the collector would walk them again and again), and as the caller had
// it afterwards, however the read ends.
class CollectorPaused {
public:
    CollectorPaused() : was_enabled_(PyGC_Disable() != 0) {}
    ~CollectorPaused() {
        if (was_enabled_)
            PyGC_Enable();
        else
            PyGC_Disable();
    }
    CollectorPaused(const CollectorPaused&) = delete;
    CollectorPaused& operator=(const CollectorPaused&) = delete;

private:
    bool was_enabled_;
};

}  // namespace camgrind::function
