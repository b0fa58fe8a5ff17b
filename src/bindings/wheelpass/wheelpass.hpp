// library.wheelpass: the pieces its units share.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "binder.hpp"

namespace camgrind::wheelpass {

namespace py = pybind11;
using bind::Call;

// The stem of the drawing's file name: os.path.splitext(os.path.basename(dxf_path))[0].
py::object drawing_stem(const Call& c, const py::object& dxf_path);

// The main program's file name: "CV_" + the drawing's stem with "." made "_", upper-cased, + ".SPF".
py::object program_name(const py::object& stem);

// What decides the names of the files a run writes into save_path.
struct RunOutput {
    py::object dxf_path, save_path;
    std::string first_label;  // the first (largest) diameter's label suffix
    bool arc_mode = false;    // fit_arc_choice_index other than 0
    bool encrypt = false;     // the encrypted copy is made
    bool full = false;        // ui_config_name is "full"
};

// The paths (save_path + "/" + name) of the files a run writes: the program, its encrypted copy
// where it is made, and the diagnostic files of the first wheel. Refuses (ValueError naming the
// file and the limit) a name or a path that the file system of save_path cannot hold (its
// NAME_MAX and PATH_MAX, where os.pathconf answers for the nearest folder that exists), the
// temporary file each write makes beside its target included.
py::list written_files(const Call& c, const RunOutput& run);

}  // namespace camgrind::wheelpass
