// The catalogue state's helpers and the machinery of nested operations.
#include "catalogue.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "camcore/part_names.hpp"

namespace shelfbook {

using namespace camgrind::bind;

// The array is declared with kTextKeyCount elements, so a list longer than 34 fails to compile.
// require_texts and Catalogue::text both scan this table.
const char* const kTextKeys[kTextKeyCount] = {
    "parts_library_title",
    "part_list_col_name",
    "part_list_col_config",
    "btn_add",
    "btn_modify",
    "btn_refresh",
    "btn_delete",
    "btn_import",
    "btn_cancel",
    "part_add_title",
    "part_add_prompt",
    "part_add_exists_title",
    "part_add_exists_message",
    "save_file_error_title",
    "save_file_error_message",
    "part_select_error_title",
    "part_select_error_message",
    "part_modify_title",
    "part_modify_prompt",
    "part_rename_error_title",
    "part_rename_error_message",
    "part_delete_title",
    "part_delete_confirm_message",
    "part_delete_error_title",
    "part_delete_error_message",
    "part_import_title",
    "part_import_confirm_message",
    "part_import_error_title",
    "part_import_error_message",
    "part_import_success_title",
    "part_import_success_message",
    "part_import_generic_error_message",
    "part_dev_error_title",
    "part_dev_error_message",
};

void require_texts(py::handle current_language) {
    // Probed as the catalogue reads them, by subscript: a mapping that makes up missing texts
    // (a defaultdict, a table falling back to another language) passes.
    std::string missing;
    std::size_t count = 0;
    // Every key is probed, even after one is missing, so a single error can name them all.
    for (const char* key : kTextKeys) {
        try {
            (void)py::object(current_language[py::str(key)]);
        } catch (py::error_already_set& e) {
            // Only a KeyError counts as a missing text. Any other exception from the mapping
            // propagates at once.
            if (!e.matches(PyExc_KeyError)) throw;
            // The first key gets no comma. With btn_add and btn_cancel missing, the result is
            // "'btn_add', 'btn_cancel'" and count is 2.
            missing += std::string(count++ == 0 ? "" : ", ") + "'" + key + "'";
        }
    }
    if (count == 0) return;
    const std::string message = "show_parts_library_window(): current_language lacks " + std::to_string(count) +
                                " of the " + std::to_string(kTextKeyCount) +
                                " texts of the parts catalogue (see help(library.shelfbook)): " + missing;
    // The exception is set as a KeyError carrying this message, and error_already_set carries it
    // back to Python unchanged.
    PyErr_SetObject(PyExc_KeyError, py::str(message).ptr());
    throw py::error_already_set();
}

// Each call scans all 34 keys with strcmp. A key not in the table is a C++ logic_error, not a
// Python lookup.
py::object Catalogue::text(const char* key) const {
    // Every text read here must be one that require_texts asked the host for.
    if (std::none_of(std::begin(kTextKeys), std::end(kTextKeys),
                     [key](const char* k) { return std::strcmp(k, key) == 0; }))
        throw std::logic_error(std::string("the catalogue reads the text '") + key + "', which kTextKeys lacks");
    return current_language[py::str(key)];
}

// For example, formatted("part_import_success_message", "part_name", p) returns
// text.format(part_name=p). A host text that uses any other named field makes str.format raise
// KeyError.
py::object Catalogue::formatted(const char* key, const char* placeholder, py::handle value) const {
    py::dict kw;
    kw[py::str(placeholder)] = value;
    return text(key).attr("format")(**kw);
}

void Catalogue::show_box(const char* title_key, py::handle message, const char* icon) const {
    py::object title = text(title_key);
    // The box is only created: no options are given and its result is not read.
    CTkMessageBox(py::arg("title") = title, py::arg("message") = message, py::arg("icon") = icon);
}

bool Catalogue::confirm(const char* title_key, const char* message_key, py::handle part_name, const char* icon,
                        const char* option_key) const {
    py::object option = text(option_key);
    py::object cancel = text("btn_cancel");
    py::object box = CTkMessageBox(py::arg("title") = text(title_key),
                                   py::arg("message") = formatted(message_key, "part_name", part_name),
                                   py::arg("icon") = icon, py::arg("option_1") = option, py::arg("option_2") = cancel);
    // The result is compared with the option's text, so choosing cancel or closing the box both
    // give false.
    return py_eq(box.attr("result"), option);
}

// open is cleared first, so every nested operation refuses to run from here on. Each listed object
// is then reset to empty, releasing the references. module is a handle and is not reset.
void Catalogue::drop() {
    open = false;
    for (py::object* f : {&current_language,
                          &font,
                          &center_window,
                          &config_map,
                          &config_main_file,
                          &parts_library_dir,
                          &on_save_all_parameters,
                          &load_saved_values,
                          &toggle_lift_vars_display,
                          &CTkMessageBox,
                          &get_part_details,
                          &get_part_list,
                          &populate_part_treeview,
                          &get_selected_part_name,
                          &on_part_add,
                          &on_part_modify,
                          &on_part_delete,
                          &on_part_import,
                          &lib_window,
                          &tree})
        *f = py::object();
}

py::object nested_op(const State& st, const char* name, std::vector<Param> params, NestedBody body) {
    // The lambda keeps a copy of the shared_ptr, so the record lives as long as any operation made
    // from it.
    return make_callable(st->module, name, std::move(params), [st, body = std::move(body)](Call& c) -> py::object {
        // c.name is the operation's own name, so the error names whichever operation was called
        // late.
        if (!st->open) throw std::runtime_error(*c.name + "(): the parts catalogue window it belongs to has closed");
        return body(*st, c.values);
    });
}

namespace {

// Python's `a // 2` for integers (toward minus infinity).
long long floor_half(long long a) { return a >= 0 ? a / 2 : -((1 - a) / 2); }

}  // namespace

// For example, master x=100 and width 400 with a window width of 250 gives 100+75=175. A window
// width of 401 gives floor_half(-1)=-1, so x=99.
void centre_over(py::handle window, py::handle master) {
    // Layout runs first so that winfo_width and winfo_height report the window's laid-out size.
    window.attr("update_idletasks")();
    const long long w = window.attr("winfo_width")().cast<long long>();
    const long long h = window.attr("winfo_height")().cast<long long>();
    const long long x = master.attr("winfo_x")().cast<long long>() +
                        floor_half(master.attr("winfo_width")().cast<long long>() - w);
    const long long y = master.attr("winfo_y")().cast<long long>() +
                        floor_half(master.attr("winfo_height")().cast<long long>() - h);
    window.attr("geometry")(py::str("+" + std::to_string(x) + "+" + std::to_string(y)));
}

py::object find_row(py::handle tree, py::handle name) {
    // Only the top-level children are searched, and the first row whose cell matches is returned.
    for (py::handle iid : tree.attr("get_children")()) {
        py::object cell = tree.attr("set")(iid, py::arg("column") = "PartName");
        if (py_eq(cell, name)) return py::reinterpret_borrow<py::object>(iid);
    }
    return py::object();
}

py::object part_path_for_new_name(const Catalogue& st, py::handle name) {
    // Lone surrogates pass through: only separators, NUL and dots decide here.
    std::string text = py::bytes(name.attr("encode")("utf-8", "surrogatepass"));
    std::string problem = camcore::part_name_problem(text);
    // An empty problem string means the name passed, and any other text becomes the ValueError's
    // message.
    if (!problem.empty()) throw py::value_error(problem);
    py::object path = st.ns("os").attr("path");
    py::object joined = path.attr("join")(st.parts_library_dir, name);
    // Second line of defence (a drive prefix on Windows, say): the new entry's parent must be
    // the library itself.
    py::object parent = path.attr("normcase")(path.attr("dirname")(path.attr("abspath")(joined)));
    py::object library = path.attr("normcase")(path.attr("abspath")(st.parts_library_dir));
    if (!py_eq(parent, library)) throw py::value_error("the part would not lie directly inside the parts library");
    return joined;
}

py::list master_paths(const Catalogue& st) {
    py::object path = st.ns("os").attr("path");
    // abspath, normpath and normcase together map spellings such as "./a.json" and "a.json" to one
    // key.
    auto normal = [&](py::handle p) { return path.attr("normcase")(path.attr("normpath")(path.attr("abspath")(p))); };
    py::dict by_key;
    for (py::handle value : st.config_map.attr("values")()) {
        py::object master = value[py::int_(1)];
        py::object key = normal(master);
        // The first spelling seen for a key is kept, and it is the one returned.
        if (!by_key.contains(key)) by_key[key] = master;
    }
    // Sorting the dict sorts its keys, so the order follows the normalised paths.
    py::list keys = builtin("sorted")(by_key);
    py::dict by_base;
    py::list masters;
    for (py::handle key : keys) {
        py::object base = path.attr("basename")(key);
        py::object base_key = path.attr("normcase")(base);
        // Base names are compared after normcase. /x/cfg.json and /y/cfg.json collide and are
        // refused.
        if (by_base.contains(base_key)) {
            py::object message =
                py::str("the configuration files {} and {} share the name {}; a part keeps one file of each name")
                    .attr("format")(by_key[by_base[base_key]], by_key[key], base);
            PyErr_SetObject(PyExc_ValueError, message.ptr());
            throw py::error_already_set();
        }
        by_base[base_key] = key;
        // The list holds the masters' original spellings, not the normalised keys.
        masters.append(by_key[key]);
    }
    return masters;
}

}  // namespace shelfbook
