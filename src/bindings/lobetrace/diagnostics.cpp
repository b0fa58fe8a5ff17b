// The diagnostic files of one diameter: point DXF files, the point listing and the comparison
// report behind the first gate, the arc reports behind the second.
#include "lobetrace.hpp"
#include "files.hpp"

#include "camcore/file_names.hpp"

#include <string>

using namespace camgrind::bind;

namespace camgrind::lobetrace {

namespace {

// The listing is written a line at a time, each line handed to the file system before the next
// is made. The first line replaces what an earlier run left, so a rerun for the same directory
// and diameter does not end up with two listings in one file.
void write_listing(const py::str& file, const GroundPath& g) {
    const NumberColumn distances(g.distances), angles(g.angles), from_first(g.distance_diffs_from_first),
        distance_diffs(g.distance_diffs), angle_diffs(g.angle_diffs);
    const py::str first_mode("w"), later_mode("a"), encoding("utf-8");
    const std::size_t rows = py::len(g.final_points);
    for (std::size_t i = 0; i < rows; ++i) {
        camcore::poll_every(i, 1);  // a file operation per row: each one may be the last
        py::object row = g.final_points[py::int_(i)];
        camcore::nc::ListingRow values;
        values.point = nc_xy(row);
        values.distance = distances[i];
        values.angle = angles[i];
        values.distance_from_first = from_first[i];
        values.distance_diff = distance_diffs[i];
        values.angle_diff = angle_diffs[i];
        write_text_file(file, i == 0 ? first_mode : later_mode, py::str(camcore::nc::listing_line(i, values)),
                        encoding);
    }
}

py::dict plot_item(py::object data, const char* name) {
    py::dict item;
    item["data"] = std::move(data);
    item["name"] = name;
    return item;
}

}  // namespace

void write_point_diagnostics(const Call& c, const Args& a, const Derived& d, const GroundPath& g) {
    using namespace pybind11::literals;
    const std::string& dia = d.wheel_dia_str;
    const py::str contour_points = output_path(a, "/" + camcore::contour_points_name());
    const py::str contour_polyline = output_path(a, "/" + camcore::contour_polyline_name());
    const py::str path_points = output_path(a, "/" + camcore::path_points_name(dia));
    const py::str path_polyline = output_path(a, "/" + camcore::path_polyline_name(dia));
    const py::str listing = output_path(a, "/" + camcore::listing_name(dia));

    py::object libs = c.attr("libs");
    libs.attr("create_dxf")(g.points_orignal_sort, "filename"_a = contour_points);
    libs.attr("create_dxf")(g.points_orignal_sort, "filename"_a = contour_polyline, "mode"_a = "polyline",
                            "close_polyline"_a = true);
    libs.attr("create_dxf")(g.final_points, "filename"_a = path_points);
    libs.attr("create_dxf")(g.final_points, "filename"_a = path_polyline, "mode"_a = "polyline",
                            "close_polyline"_a = true);

    write_listing(listing, g);

    const std::string note = "砂轮直径: " + four_decimals(a.wheel_dia) +
                             "\n砂轮直径补偿: " + four_decimals(a.wheel_dia_fix) +
                             "\n离散点数量: " + py_str(d.points_num_real);
    py::object contour_sample = libs.attr("sample_data")(g.points_orignal, 0.1);
    py::object path_sample = libs.attr("sample_data")(g.final_points, 0.1);
    py::list data_list;
    data_list.append(plot_item(contour_sample, "原始凸轮轨迹"));
    data_list.append(plot_item(path_sample, "砂轮加工轨迹"));
    c.attr("plot_coordinates")(data_list, "凸轮轨迹与加工轨迹比较", output_path(a, "/" + camcore::comparison_name()),
                               "multiline_text"_a = note);
}

void write_arc_reports(const Call& c, const Args& a, const Derived& d, const GroundPath& g, const py::object& arcs,
                       const py::object& failed_intervals) {
    const std::string& dia = d.wheel_dia_str;
    const py::str dxf_path = output_path(a, "/" + camcore::arc_file_name(dia, "dxf"));
    const py::str html_path = output_path(a, "/" + camcore::arc_file_name(dia, "html"));
    const py::str info_path = output_path(a, "/" + camcore::arc_file_name(dia, "txt"));

    c.attr("plot_arcs_html")(arcs, g.final_points, failed_intervals, html_path);
    py::object libs = c.attr("libs");
    if (full_level(a)) {
        libs.attr("save_arcs_to_dxf")(arcs, failed_intervals, dxf_path);
        libs.attr("save_arcs_info")(arcs, failed_intervals, info_path);
    }
}

}  // namespace camgrind::lobetrace
