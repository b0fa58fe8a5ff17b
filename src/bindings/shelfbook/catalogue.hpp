// library.shelfbook: the per-call catalogue state shared by the entry point, its nested
// operations and the window's button commands, and the helpers the handler units use.
#pragma once

#include "binder.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace shelfbook {

namespace py = pybind11;
using camgrind::bind::Param;

// One record per call of show_parts_library_window. The nested operations and commands hold it
// through C++ (invisible to the runtime's collector), and it holds them: `drop` breaks that
// cycle when the window's wait is over.
struct Catalogue {
    py::handle module;

    // The host's values.
    py::object current_language, font, center_window, config_map, config_main_file, parts_library_dir,
        on_save_all_parameters, load_saved_values, toggle_lift_vars_display;

    // The nested operations.
    py::object CTkMessageBox, get_part_details, get_part_list, populate_part_treeview, get_selected_part_name,
        on_part_add, on_part_modify, on_part_delete, on_part_import;

    // The window and its list view, once made.
    py::object lib_window, tree;

    bool open = true;

    // A name of the module's namespace, looked up now (tests and the host may replace it).
    py::object ns(const char* name) const { return module.attr(name); }
    // current_language[key]
    py::object text(const char* key) const;
    // current_language[key].format(<placeholder>=value), by the host text's own format.
    py::object formatted(const char* key, const char* placeholder, py::handle value) const;

    // The box of title key, message text and icon (no options).
    void show_box(const char* title_key, py::handle message, const char* icon) const;
    // The box asking to confirm an action on `part_name`: title key, message key (its {part_name}
    // filled in), icon, and the options of text key `option_key` and "btn_cancel". True when the
    // action's option was chosen.
    bool confirm(const char* title_key, const char* message_key, py::handle part_name, const char* icon,
                 const char* option_key) const;

    void drop();
};

// The host's interface texts that the catalogue reads, in the order of the module's doc text.
constexpr std::size_t kTextKeyCount = 34;
extern const char* const kTextKeys[kTextKeyCount];

// Refuses a text table that lacks any of them, before anything is built: one KeyError that
// names every missing key, in the order of kTextKeys.
void require_texts(py::handle current_language);

using State = std::shared_ptr<Catalogue>;
using Values = std::vector<py::object>;
using NestedBody = std::function<py::object(Catalogue&, Values&)>;

// A nested operation of the entry point bound to `st`: its arguments bind by position or by
// name (Signature), and it refuses to run once the call it belongs to has ended.
py::object nested_op(const State& st, const char* name, std::vector<Param> params, NestedBody body);

// _get_part_details, get_part_list, populate_part_treeview and get_selected_part_name.
void make_store_operations(const State& st);

// The handlers behind the add, modify, delete and import buttons.
py::object make_on_part_add(const State& st);
py::object make_on_part_modify(const State& st);
py::object make_on_part_delete(const State& st);
py::object make_on_part_import(const State& st);

// Lays `window` out (update_idletasks) and moves it, its size unchanged, to the centre of
// `master`, with Python's floor division for the halves.
void centre_over(py::handle window, py::handle master);

// The first top-level row of `tree` whose "PartName" cell, read with `set`, equals `name`;
// null when there is none.
py::object find_row(py::handle tree, py::handle name);

// os.path.join(parts_library_dir, name) for a name typed by the user, refused with ValueError
// unless it names one entry directly inside the library.
py::object part_path_for_new_name(const Catalogue& st, py::handle name);

// The distinct master configuration files (element 1 of every value of config_map; two
// spellings of one path count once) in sorted path order. A part keeps one copy per base name,
// so two masters that share a base name are refused with ValueError.
py::list master_paths(const Catalogue& st);

}  // namespace shelfbook
