// The files a wheelpass run writes, and the refusal, before any work, of a run whose program, a
// diagnostic file or a temporary file would get a name or a path that the file system of the
// output folder cannot hold (a long drawing name, a deep output folder): such a run used to grind
// every diameter and then fail where the program was written.
#include "wheelpass.hpp"

#include "files.hpp"
#include "host.hpp"
#include "records.hpp"
#include "road_values.hpp"

#include "camcore/file_names.hpp"

#include <limits>
#include <string>
#include <vector>

using namespace camgrind::bind;

namespace camgrind::wheelpass {

namespace {

// A name the run writes into the output folder, and what it is for the refusal.
struct NamedFile {
    py::object name;
    std::string role;
    bool program = false;  // named after the drawing
};

std::vector<NamedFile> files_of(const Call& c, const RunOutput& run) {
    std::vector<NamedFile> files;
    py::object program = program_name(drawing_stem(c, run.dxf_path));
    files.push_back({program, "the program", true});
    if (run.encrypt) {
        // As the encryption bridge names it: the program's stem + ".CPF".
        py::object stem = c.attr("os").attr("path").attr("splitext")(program)[py::int_(0)];
        files.push_back({py::str(stem + py::str(".CPF")), "the encrypted program", true});
    }
    const camcore::DiagnosticFiles diagnostics{run.full, run.arc_mode, run.arc_mode && run.full};
    for (const std::string& name : camcore::diagnostic_names(run.first_label, diagnostics))
        files.push_back({py::str(name), "the diagnostic file"});
    return files;
}

// NAME_MAX and PATH_MAX of the file system of `folder`, asked of the nearest folder that exists
// (the main job makes the output folder later); the core's defaults where os.pathconf does not
// answer, no limit where it answers that there is none.
camcore::NameLimits file_system_limits(const py::object& os, py::object folder) {
    py::object path = os.attr("path");
    while (!py_truth(path.attr("isdir")(folder))) {
        py::object parent = path.attr("dirname")(folder);
        if (py_eq(parent, folder)) break;
        folder = parent;
    }
    camcore::NameLimits limits;
    auto ask = [&](const char* which, std::size_t& limit) {
        try {
            const long long answer = os.attr("pathconf")(folder, which).cast<long long>();
            limit = answer > 0 ? static_cast<std::size_t>(answer) : std::numeric_limits<std::size_t>::max();
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;  // no such query here: the defaults
        }
    };
    ask("PC_NAME_MAX", limits.name_max);
    ask("PC_PATH_MAX", limits.path_max);
    return limits;
}

// The bytes the file system reads for `text` (os.fsencode); false where it has none, which the
// write itself then reports.
bool fs_bytes(const py::object& os, const py::object& text, std::string& out) {
    try {
        out = py::bytes(os.attr("fsencode")(text));
        return true;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return false;
    }
}

std::string excess_text(const py::object& os, const NamedFile& file, const camcore::NameExcess& e,
                        const camcore::NameLimits& limits) {
    const std::string length = std::to_string(e.length), longest = std::to_string(e.longest);
    if (e.kind == camcore::NameExcess::FolderPart) {
        py::object shown = os.attr("fsdecode")(py::bytes(e.part))[py::slice(0, 24, 1)];
        return "the output folder cannot hold " + file.role + ": a folder name in its path (\"" + py_str(shown) +
               "...\") is " + length + " bytes long, and the file system takes names of at most " + longest +
               " bytes (NAME_MAX); choose an output folder with shorter folder names";
    }
    if (e.kind == camcore::NameExcess::Name)
        return file.role + " " + py_str(file.name) + " would get a name of " + length +
               " bytes, and the file system of the output folder takes names of at most " + longest +
               " bytes (NAME_MAX)" + (file.program ? "; give the drawing a shorter name" : "");
    return file.role + " " + py_str(file.name) + " would get a path of " + length +
           " bytes in the output folder, and the file system takes paths of at most " + longest + " bytes (PATH_MAX " +
           std::to_string(limits.path_max) + "); choose an output folder with a shorter path";
}

// Refuses the first file whose name, or whose path in the output folder as given or made
// absolute (the encryption runs in the absolute folder), the file system cannot hold.
void check_names(const py::object& os, const py::object& save_path, std::vector<NamedFile> files) {
    files.push_back({py::str(temporary_name_form()), "the temporary file"});
    py::object given = py::str(save_path);
    py::object absolute = os.attr("path").attr("abspath")(given);
    const camcore::NameLimits limits = file_system_limits(os, absolute);
    std::string folders[2], name;
    if (!fs_bytes(os, given, folders[0]) || !fs_bytes(os, absolute, folders[1])) return;
    for (const NamedFile& file : files) {
        if (!fs_bytes(os, file.name, name)) continue;
        for (const std::string& folder : folders) {
            const camcore::NameExcess e = camcore::name_excess(folder, name, limits);
            if (e.kind != camcore::NameExcess::None) throw py::value_error(excess_text(os, file, e, limits));
        }
    }
}

py::object written_files_op(Call& c) {
    const py::object dxf_path = c[0], save_path = c[1], dia_max = c[2];
    finite_value(dia_max, "dia_max");
    const RunOutput run{dxf_path,
                        save_path,
                        diameter_label(dia_max),
                        !py_eq(c[3], py::int_(0)),
                        py_truth(c[4]),
                        py_eq(c[5], py::str("full"))};
    return written_files(c, run);
}

void register_written_files(py::module_& m) {
    def_op(m, "_written_files",
           {arg("dxf_path"), arg("save_path"), arg("dia_max"), arg("fit_arc_choice_index"), arg("quarvel_encryption"),
            arg("ui_config_name")},
           written_files_op, Wrap::No);
}

CAMGRIND_REGISTER(wheelpass, 20, register_written_files);

}  // namespace

py::object drawing_stem(const Call& c, const py::object& dxf_path) {
    py::object path = c.attr("os").attr("path");
    return path.attr("splitext")(path.attr("basename")(dxf_path))[py::int_(0)];
}

py::object program_name(const py::object& stem) {
    py::object name = (py::str("CV_") + stem).attr("replace")(".", "_").attr("upper")();
    return py::str(name + py::str(".SPF"));
}

py::list written_files(const Call& c, const RunOutput& run) {
    const std::vector<NamedFile> files = files_of(c, run);
    py::object os = c.attr("os");
    check_names(os, run.save_path, files);
    py::list paths;
    for (const NamedFile& file : files) paths.append(py::str(py::str(run.save_path) + py::str("/") + file.name));
    return paths;
}

}  // namespace camgrind::wheelpass
