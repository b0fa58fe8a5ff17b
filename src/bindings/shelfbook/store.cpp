// The part store on disk and the list view: one directory per part, listed by name, each row
// summarised by the drawing named in the part's main configuration file.
#include "catalogue.hpp"
#include "files.hpp"

namespace shelfbook {

using namespace camgrind::bind;

namespace {

// Builds the summary cell for one part directory. It gives "--" when the main configuration file
// is absent and "N/A" when the JSON object has no dxf_file key; otherwise it gives the base name
// of that key's value. Any failure inside is printed and becomes "Config Read Error", so one
// broken part never stops the listing.
py::object get_part_details(Catalogue& st, py::handle part_path) {
    py::object os = st.ns("os");
    py::object path = os.attr("path");
    py::object result;
    try_except(
        [&] {
            // Only the base name of config_main_file is joined, so a configured value such as
            // "cfg/main.json" is looked up as part_path/main.json inside this part's own
            // directory.
            py::object config_file = path.attr("join")(part_path, path.attr("basename")(st.config_main_file));
            if (!py_truth(path.attr("exists")(config_file))) {
                result = py::str("--");
                return;
            }
            require_regular_file(config_file);
            // A byte-order mark is not skipped: the parse refuses it.
            py::object doc = st.ns("json").attr("loads")(read_text(config_file));
            // A JSON list, string or number parses without error but has no keys, so it is turned
            // into a TypeError naming the parsed type, and the handler below reports it as a read
            // error.
            if (!PyDict_Check(doc.ptr()))
                throw py::type_error("the configuration is a JSON " + std::string(Py_TYPE(doc.ptr())->tp_name) +
                                     ", not an object");
            // Borrowed: the dict object stays owned by doc, which lives for the rest of this
            // block.
            py::dict config = py::reinterpret_borrow<py::dict>(doc);
            if (!config.contains("dxf_file")) {
                result = py::str("N/A");
                return;
            }
            // The host's own path rules decide what the base name is.
            result = py::str(path.attr("basename")(config["dxf_file"]));
        },
        [&](py::handle e) {
            print_line(py::str("Error reading config for ") + py::str(part_path) + py::str(": ") + py::str(e));
            result = py::str("Config Read Error");
        });
    return result;
}

// Lists every subdirectory of parts_library_dir in sorted order, each as a {"name", "details"}
// dict. The directory is created first, so a missing library gives an empty list rather than an
// error.
py::object get_part_list(Catalogue& st) {
    py::object os = st.ns("os");
    py::list parts;
    try_except(
        [&] {
            py::object lib = st.parts_library_dir;
            os.attr("makedirs")(lib, py::arg("exist_ok") = true);
            py::object join = os.attr("path").attr("join");
            py::object isdir = os.attr("path").attr("isdir");
            py::list names;
            for (py::handle name : os.attr("listdir")(lib))
                if (py_truth(isdir(join(lib, name)))) names.append(name);
            names.attr("sort")();  // code point by code point, as the runtime compares texts
            for (py::handle name : names) {
                py::dict record;
                record["name"] = name;
                // Goes through the operation stored on the catalogue rather than the local
                // function, so whatever st.get_part_details holds is what runs.
                record["details"] = st.get_part_details(join(lib, name));
                parts.append(record);
            }
        },
        [&](py::handle e) {
            print_line(py::str("Error scanning parts library: ") + py::str(e));
            // Reset, so a failure midway returns an empty list rather than the rows appended
            // before it.
            parts = py::list();
        });
    return parts;
}

// Refills the list view from get_part_list, alternating row tags from "evenrow" at index 0. It
// then sizes the PartName column to the widest name or heading plus 30 pixels, with a minimum of
// 150. Example: a widest text of 80 px gives 110, raised to 150; one of 200 px gives 230.
py::object populate_part_treeview(Catalogue& st, py::handle tree) {
    py::object tkfont = st.ns("tkfont");
    py::object font;
    try_except([&] { font = tkfont.attr("Font")(py::arg("font") = st.font); },
               [&](py::handle e) {
                   print_line(py::str("Warning: Could not load global FONT. Using default. Error: ") + py::str(e));
                   font = tkfont.attr("Font")(py::arg("font") = "TkDefaultFont");
               });
    py::object measure = font.attr("measure");
    // The heading text is measured too, so the column is never narrower than its own heading.
    py::object max_width = measure(st.text("part_list_col_name"));
    // Every existing row is deleted first, so a refresh replaces the rows instead of appending
    // duplicates.
    for (py::handle iid : tree.attr("get_children")()) tree.attr("delete")(iid);

    py::object parts = st.get_part_list();
    std::size_t i = 0;
    for (py::handle record : parts) {
        // str() makes a missing or non-text name show as text; a missing key shows as an empty
        // cell.
        py::object name = py::str(record.attr("get")("name", ""));
        py::object details = py::str(record.attr("get")("details", ""));
        py::object width = measure(name);
        if (width > max_width) max_width = width;
        const char* tag = i % 2 == 0 ? "evenrow" : "oddrow";
        // Cells are written one by one with `set`: a name such as 000 stays text.
        py::object iid = tree.attr("insert")("", "end", py::arg("tags") = py::make_tuple(tag));
        tree.attr("set")(iid, "PartName", name);
        tree.attr("set")(iid, "Details", details);
        ++i;
    }
    py::object final_width = max_width + py::int_(30);
    if (final_width < py::int_(150)) final_width = py::int_(150);
    tree.attr("column")("PartName", py::arg("width") = final_width);
    return py::none();
}

// Returns the PartName cell of the focused row. It returns None when no row has focus or when
// reading the cell fails, and prints the error in the second case.
py::object get_selected_part_name(Catalogue& st, py::handle tree) {
    (void)st;
    py::object name = py::none();
    try_except(
        [&] {
            py::object iid = tree.attr("focus")();
            // Tk's focus gives an empty string when no item has focus, which is falsy, so name
            // stays None.
            if (!py_truth(iid)) return;
            // With only the column given, set returns that cell's current value instead of
            // changing it.
            name = tree.attr("set")(iid, py::arg("column") = "PartName");
        },
        [&](py::handle e) {
            print_line(py::str("Error in get_selected_part_name: ") + py::str(e));
            name = py::none();
        });
    return name;
}

}  // namespace

// Stores the four list operations on the catalogue through nested_op, so the buttons and the other
// handlers call them through the state. It has to run before the first populate_part_treeview
// call.
void make_store_operations(const State& st) {
    st->get_part_details = nested_op(st, "_get_part_details", {arg("part_path")},
                                     [](Catalogue& s, Values& v) { return get_part_details(s, v[0]); });
    st->get_part_list = nested_op(st, "get_part_list", {}, [](Catalogue& s, Values&) { return get_part_list(s); });
    st->populate_part_treeview = nested_op(st, "populate_part_treeview", {arg("tree")},
                                           [](Catalogue& s, Values& v) { return populate_part_treeview(s, v[0]); });
    st->get_selected_part_name = nested_op(st, "get_selected_part_name", {arg("tree")},
                                           [](Catalogue& s, Values& v) { return get_selected_part_name(s, v[0]); });
}

}  // namespace shelfbook
