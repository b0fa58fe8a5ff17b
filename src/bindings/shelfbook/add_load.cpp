// Adding a part from the host's current configuration files, and loading a stored part back
// over them.
#include "catalogue.hpp"
#include "files.hpp"

namespace shelfbook {

using namespace camgrind::bind;

namespace {

// The save-file error box: the host's text, a line feed and the reason.
void show_save_error(const Catalogue& st, py::handle e) {
    // The message is three Python strings joined: the host's error text, a line feed, then str(e)
    // of the exception that try_except passes to its handler.
    st.show_box("save_file_error_title", st.text("save_file_error_message") + py::str("\n") + py::str(e), "error");
}

// The steps run in this order: check the masters, save the parameters without a message, ask for a
// name, check it, refuse a taken name, copy the masters into a new directory, then rebuild the
// list and select the new row.
py::object on_part_add(Catalogue& st, py::handle tree, py::handle master_window) {
    // Masters that would share one copy in the part, and masters that are no regular files (a
    // FIFO's copy fails once the part is made, a device's never ends), are refused before
    // anything happens.
    const auto check_masters = [&] {
        // master_paths raises ValueError when two masters share a base name, so that refusal also
        // ends in the save-error box below.
        for (py::handle master : master_paths(st)) require_regular_file(master);
    };
    // A false result from try_except means the handler has already shown the box, so the add stops
    // before any dialog opens.
    if (!try_except(check_masters, [&](py::handle e) { show_save_error(st, e); })) return py::none();

    // Parameters are saved before the copies are made, so the part holds the current values. If
    // the save fails, the reason is only printed, with no box, and the add ends.
    if (!try_except([&] { st.on_save_all_parameters(py::arg("show_message") = false); },
                    [&](py::handle e) {
                        print_line(py::str("Failed to save parameters before adding part: ") + py::str(e));
                    }))
        return py::none();

    py::object dialog = st.ns("ctk").attr("CTkInputDialog")(py::arg("title") = st.text("part_add_title"),
                                                            py::arg("text") = st.text("part_add_prompt"));
    centre_over(dialog, master_window);
    py::object part_name = dialog.attr("get_input")();
    // Cancelling gives None. A name of only blanks, such as "   ", strips to "", which is false.
    // Both end the add silently.
    if (part_name.is_none() || !py_truth(part_name.attr("strip")())) return py::none();

    // The name is used as typed, blanks included, but it must name an entry of the library itself.
    py::object part_path;
    if (!try_except([&] { part_path = part_path_for_new_name(st, part_name); },
                    [&](py::handle e) { show_save_error(st, e); }))
        return py::none();

    py::object os = st.ns("os");
    py::object path = os.attr("path");
    // lexists also counts a dangling link as a taken name, where exists would not.
    if (py_truth(path.attr("lexists")(part_path))) {
        st.show_box("part_add_exists_title", st.text("part_add_exists_message"), "warning");
        return py::none();
    }

    try_except(
        [&] {
            // makedirs also creates any missing parent directories, including the library
            // directory itself.
            os.attr("makedirs")(part_path, py::arg("exist_ok") = true);
            for (py::handle source : master_paths(st)) {
                // A master that is absent on disk is skipped with a printed warning, so the part
                // can hold fewer files than master_paths lists.
                if (py_truth(path.attr("exists")(source)))
                    copy_regular_file(source, path.attr("join")(part_path, path.attr("basename")(source)));
                else
                    print_line(py::str("警告：源文件未找到，跳过复制: ") + py::str(source));
            }
            // The tree is rebuilt before find_row runs, so the new row can be found. An empty
            // object means no row matched, and nothing is selected.
            st.populate_part_treeview(tree);
            py::object iid = find_row(tree, part_name);
            if (iid) {
                tree.attr("selection_set")(iid);
                tree.attr("focus")(iid);
                tree.attr("see")(iid);
            }
        },
        [&](py::handle e) { show_save_error(st, e); });
    return py::none();
}

// Import checks that every master has a copy in the part before it overwrites anything, then
// reloads the host's values and closes the catalogue window.
py::object on_part_import(Catalogue& st, py::handle tree, py::handle toplevel_window) {
    py::object part_name = st.get_selected_part_name(tree);
    if (part_name.is_none() || py_eq(part_name, py::str(""))) {
        st.show_box("part_select_error_title", st.text("part_select_error_message"), "warning");
        return py::none();
    }
    if (!st.confirm("part_import_title", "part_import_confirm_message", part_name, "question", "btn_import"))
        return py::none();

    try_except(
        [&] {
            py::object path = st.ns("os").attr("path");
            py::object part_path = path.attr("join")(st.parts_library_dir, part_name);
            py::list masters = master_paths(st);
            py::list missing;
            std::vector<std::pair<py::object, py::object>> copies;
            for (py::handle master : masters) {
                py::object base = path.attr("basename")(master);
                py::object copy = path.attr("join")(part_path, base);
                // Every missing base name is collected before any file is touched, so one box
                // lists them all, for example "Missing: a.json, b.ini".
                if (!py_truth(path.attr("exists")(copy))) missing.append(base);
                copies.emplace_back(copy, py::reinterpret_borrow<py::object>(master));
            }
            if (!missing.empty()) {
                st.show_box("part_import_error_title",
                            st.text("part_import_error_message") + py::str("\nMissing: ") +
                                py::str(", ").attr("join")(missing),
                            "error");
                // This return leaves only the lambda. try_except then finishes normally, and no
                // master has been changed.
                return;
            }
            for (const auto& copy : copies) require_regular_file(copy.first);
            // Every copy is staged beside its master first: a failure part-way changes no master.
            replace_files(copies, py::cpp_function(
                                      [](py::handle source, py::handle target) { copy_regular_file(source, target); }));
            // The values are reloaded only after every master has been replaced, so the host reads
            // a complete set.
            st.load_saved_values();
            st.toggle_lift_vars_display();
            toplevel_window.attr("destroy")();
            st.show_box("part_import_success_title",
                        st.formatted("part_import_success_message", "part_name", part_name), "info");
        },
        [&](py::handle e) {
            // A NameError gets its own box, and every other exception is formatted into the
            // generic import message as {e}.
            if (exception_is(e, PyExc_NameError))
                st.show_box("part_dev_error_title", st.text("part_dev_error_message"), "error");
            else
                st.show_box("part_import_error_title", st.formatted("part_import_generic_error_message", "e", e),
                            "error");
        });
    return py::none();
}

}  // namespace

// v[0] and v[1] are tree and master_window, bound by position or by name. nested_op refuses the
// call once the window's call has ended.
py::object make_on_part_add(const State& st) {
    return nested_op(st, "on_part_add", {arg("tree"), arg("master_window")},
                     [](Catalogue& s, Values& v) { return on_part_add(s, v[0], v[1]); });
}

py::object make_on_part_import(const State& st) {
    return nested_op(st, "on_part_import", {arg("tree"), arg("toplevel_window")},
                     [](Catalogue& s, Values& v) { return on_part_import(s, v[0], v[1]); });
}

}  // namespace shelfbook
