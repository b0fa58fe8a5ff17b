// The names of the files the main road writes beside its program, and whether a file system can
// hold a file of a given name in a given folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace camcore {

// ---------------------------------------------------------------- the diagnostic files of a wheel

// Which diagnostic files the block of one wheel diameter writes.
struct DiagnosticFiles {
    bool points = false;      // the point drawings, the point listing and the comparison report
    bool arc_report = false;  // the arc report (arc mode)
    bool arc_files = false;   // the arc drawing and the arc text (arc mode, full level)
};

// The names of the diagnostic files, for the wheel diameter whose label suffix is `label`
// (nc::label_suffix, "300_0000").
std::string contour_points_name();                       // dxf_points_orignal.dxf
std::string contour_polyline_name();                     // dxf_points_orignal_polyline.dxf
std::string path_points_name(std::string_view label);    // dxf_points_wheel_center_<label>.dxf
std::string path_polyline_name(std::string_view label);  // dxf_points_wheel_center_<label>_polyline.dxf
std::string listing_name(std::string_view label);        // info_wheel_diameter_<label>.txt
std::string comparison_name();                           // plot_compare.html
// fit_arcs_<label>.<extension>: the arc report (html), drawing (dxf) and text (txt).
std::string arc_file_name(std::string_view label, std::string_view extension);

// Every name of `files`, in the order the block writes them.
std::vector<std::string> diagnostic_names(std::string_view label, DiagnosticFiles files);

// ---------------------------------------------------------------- what a file system takes

// The limits of a file system in bytes: the longest name of a folder entry (NAME_MAX) and the
// longest path, its terminating NUL included (PATH_MAX), so the longest path is path_max - 1.
// Where the file system does not say, the limits of Linux's own file systems.
struct NameLimits {
    std::size_t name_max = 255;
    std::size_t path_max = 4096;
};

// What keeps the file `name` from being made in `folder` (bytes as the file system reads them):
// a part of the folder's path or the name longer than name_max, or the path folder + "/" + name
// too long for path_max. The first found, in that order.
struct NameExcess {
    enum Kind { None, FolderPart, Name, Path } kind = None;
    std::string part;         // the folder's part, the name, or the whole path
    std::size_t length = 0;   // its length in bytes
    std::size_t longest = 0;  // the longest the file system takes there
};
NameExcess name_excess(std::string_view folder, std::string_view name, const NameLimits& limits);

}  // namespace camcore
