/*
 * Builds the fixed names of the diagnostic output files, most tagged with a caller's label, and
 * checks a folder plus a name against length limits. diagnostic_names assembles the list from
 * three switches in DiagnosticFiles, and name_excess reports the first limit that the combination
 * breaks.
 */
#include "camcore/file_names.hpp"

namespace camcore {

std::string contour_points_name() { return "dxf_points_orignal.dxf"; }
std::string contour_polyline_name() { return "dxf_points_orignal_polyline.dxf"; }
std::string path_points_name(std::string_view label) {
    return "dxf_points_wheel_center_" + std::string(label) + ".dxf";
}
std::string path_polyline_name(std::string_view label) {
    return "dxf_points_wheel_center_" + std::string(label) + "_polyline.dxf";
}
std::string listing_name(std::string_view label) { return "info_wheel_diameter_" + std::string(label) + ".txt"; }
std::string comparison_name() { return "plot_compare.html"; }
std::string arc_file_name(std::string_view label, std::string_view extension) {
    return "fit_arcs_" + std::string(label) + "." + std::string(extension);
}

std::vector<std::string> diagnostic_names(std::string_view label, DiagnosticFiles files) {
    std::vector<std::string> names;
    // The six point, polyline, listing and comparison names come only with the points switch; arc
    // names are appended after them, so with points off the list starts with arc names.
    if (files.points)
        names = {contour_points_name(),     contour_polyline_name(), path_points_name(label),
                 path_polyline_name(label), listing_name(label),     comparison_name()};
    if (files.arc_report) names.push_back(arc_file_name(label, "html"));
    if (files.arc_files) {
        names.push_back(arc_file_name(label, "dxf"));
        names.push_back(arc_file_name(label, "txt"));
    }
    return names;
}

NameExcess name_excess(std::string_view folder, std::string_view name, const NameLimits& limits) {
    NameExcess e;
    // Each slash-separated folder part is checked against name_max in order, and the first one
    // that is too long is reported. Empty parts from leading, doubled or trailing slashes have
    // length zero and pass. After the last part, from becomes folder.size() + 1, which ends the
    // loop.
    for (std::size_t from = 0; from <= folder.size();) {
        std::size_t to = folder.find('/', from);
        if (to == std::string_view::npos) to = folder.size();
        if (to - from > limits.name_max) {
            e.kind = NameExcess::FolderPart;
            e.part = std::string(folder.substr(from, to - from));
            e.length = to - from;
            e.longest = limits.name_max;
            return e;
        }
        from = to + 1;
    }
    if (name.size() > limits.name_max) {
        e.kind = NameExcess::Name;
        e.part = std::string(name);
        e.length = name.size();
        e.longest = limits.name_max;
        return e;
    }
    std::string path(folder);
    // A slash is added only when missing, so "out/" and "out" give the same path; an empty folder
    // gives "/" followed by the name.
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    // path_max counts the terminating NUL.
    if (path.size() >= limits.path_max) {
        e.kind = NameExcess::Path;
        e.length = path.size();
        e.part = std::move(path);
        // The longest allowed path is path_max - 1 characters, so 4096 allows 4095; a path_max of
        // zero rejects every path and reports zero.
        e.longest = limits.path_max == 0 ? 0 : limits.path_max - 1;
    }
    return e;
}

}  // namespace camcore
