// Renaming a part in a small dialog of its own, and deleting a part after confirmation.
#include "catalogue.hpp"

namespace shelfbook {

using namespace camgrind::bind;

namespace {

// The rename dialog's widgets and answer, shared with its actions. The actions are held by Tk
// and by the buttons, and hold this record; `release` breaks that cycle once the dialog is over.
struct RenameDialog {
    py::object dialog, entry;
    py::dict user_input;

    void on_ok() {
        if (!dialog) return;  // the dialog is over
        user_input["value"] = entry.attr("get")();
        dialog.attr("destroy")();
    }
    void on_cancel() {
        if (dialog) dialog.attr("destroy")();
    }
    void release() {
        dialog = py::object();
        entry = py::object();
    }
};

py::object action(const char* name, std::function<void()> fn) {
    return py::cpp_function(
        [fn = std::move(fn)](py::args, py::kwargs) {
            fn();
            return py::none();
        },
        py::name(name));
}

// Builds the dialog over `master_window`, waits until it is gone and returns what was confirmed
// (None when it was cancelled or closed).
py::object ask_new_name(Catalogue& st, py::handle master_window, py::handle old_name) {
    py::object ctk = st.ns("ctk");
    auto rd = std::make_shared<RenameDialog>();
    py::object dialog = ctk.attr("CTkToplevel")(master_window);
    rd->dialog = dialog;
    try {
        dialog.attr("title")(st.text("part_modify_title"));
        dialog.attr("geometry")("300x150");
        dialog.attr("transient")(master_window);
        dialog.attr("grab_set")();
        centre_over(dialog, master_window);

        dialog.attr("grid_columnconfigure")(0, py::arg("weight") = 1);
        dialog.attr("grid_rowconfigure")(py::make_tuple(0, 1, 2), py::arg("weight") = 1);
        py::object prompt = ctk.attr(
            "CTkLabel")(dialog, py::arg("text") = st.formatted("part_modify_prompt", "old_name", old_name),
                        py::arg("font") = st.font);
        prompt.attr("grid")(py::arg("row") = 0, py::arg("column") = 0, py::arg("padx") = 20,
                            py::arg("pady") = py::make_tuple(20, 10));
        py::object entry = ctk.attr("CTkEntry")(dialog, py::arg("font") = st.font);
        rd->entry = entry;
        entry.attr("grid")(py::arg("row") = 1, py::arg("column") = 0, py::arg("padx") = 20, py::arg("pady") = 10,
                           py::arg("sticky") = "ew");
        // The old name, wholly selected: typing replaces it.
        entry.attr("insert")(0, old_name);
        entry.attr("select_range")(0, "end");
        entry.attr("focus_set")();

        rd->user_input["value"] = py::none();
        py::object on_ok = action("on_ok", [rd] { rd->on_ok(); });
        py::object on_cancel = action("on_cancel", [rd] { rd->on_cancel(); });
        py::object buttons = ctk.attr("CTkFrame")(dialog, py::arg("fg_color") = "transparent");
        buttons.attr("grid")(py::arg("row") = 2, py::arg("column") = 0, py::arg("padx") = 20,
                             py::arg("pady") = py::make_tuple(10, 20));
        ctk.attr("CTkButton")(buttons, py::arg("text") = "OK", py::arg("width") = 80, py::arg("command") = on_ok)
            .attr("pack")(py::arg("side") = "left", py::arg("padx") = 10);
        ctk.attr("CTkButton")(buttons, py::arg("text") = "Cancel", py::arg("width") = 80,
                              py::arg("command") = on_cancel, py::arg("fg_color") = "transparent",
                              py::arg("border_width") = 1)
            .attr("pack")(py::arg("side") = "left", py::arg("padx") = 10);
        dialog.attr("bind")("<Return>", action("<lambda>", [rd] { rd->on_ok(); }));
    } catch (...) {
        // A half-built dialog must not stay behind holding the grab; the error goes on.
        try {
            dialog.attr("destroy")();
        } catch (py::error_already_set&) {
            // ignored: the error in flight is the one to report
        }
        rd->release();
        throw;
    }
    try {
        master_window.attr("wait_window")(dialog);
    } catch (...) {
        rd->release();
        throw;
    }
    rd->release();
    return rd->user_input["value"];
}

py::object on_part_modify(Catalogue& st, py::handle tree, py::handle master_window) {
    py::object old_name = st.get_selected_part_name(tree);
    if (old_name.is_none() || py_eq(old_name, py::str(""))) {
        st.show_box("part_select_error_title", st.text("part_select_error_message"), "warning");
        return py::none();
    }
    py::object new_name = ask_new_name(st, master_window, old_name);
    if (new_name.is_none() || py_eq(new_name, py::str("")) || !py_truth(new_name.attr("strip")()) ||
        py_eq(new_name, old_name))
        return py::none();

    auto show_error = [&](py::handle e) {
        st.show_box("part_rename_error_title", st.formatted("part_rename_error_message", "e", e), "error");
    };
    py::object path = st.ns("os").attr("path");
    py::object old_path = path.attr("join")(st.parts_library_dir, old_name);
    // The name is used as typed, blanks included, but it must name an entry of the library itself.
    py::object new_path;
    if (!try_except([&] { new_path = part_path_for_new_name(st, new_name); }, show_error)) return py::none();
    if (py_truth(path.attr("lexists")(new_path))) {
        st.show_box("part_add_exists_title", st.text("part_add_exists_message"), "warning");
        return py::none();
    }
    try_except(
        [&] {
            st.ns("os").attr("rename")(old_path, new_path);
            st.populate_part_treeview(tree);
            py::object iid = find_row(tree, new_name);
            if (iid) {
                tree.attr("selection_set")(iid);
                tree.attr("focus")(iid);
            }
        },
        show_error);
    return py::none();
}

py::object on_part_delete(Catalogue& st, py::handle tree) {
    py::object part_name = st.get_selected_part_name(tree);
    if (part_name.is_none() || py_eq(part_name, py::str(""))) {
        // This box passes no icon: the message box's own default applies.
        st.CTkMessageBox(py::arg("title") = st.text("part_select_error_title"),
                         py::arg("message") = st.text("part_select_error_message"));
        return py::none();
    }
    if (!st.confirm("part_delete_title", "part_delete_confirm_message", part_name, "warning", "btn_delete"))
        return py::none();

    try_except(
        [&] {
            py::object part_path = st.ns("os").attr("path").attr("join")(st.parts_library_dir, part_name);
            // rmtree refuses a link to a directory, so a link's target is never emptied.
            st.ns("shutil").attr("rmtree")(part_path);
            st.populate_part_treeview(tree);
        },
        [&](py::handle e) {
            st.show_box("part_delete_error_title", st.formatted("part_delete_error_message", "e", e), "error");
        });
    return py::none();
}

}  // namespace

py::object make_on_part_modify(const State& st) {
    return nested_op(st, "on_part_modify", {arg("tree"), arg("master_window")},
                     [](Catalogue& s, Values& v) { return on_part_modify(s, v[0], v[1]); });
}

py::object make_on_part_delete(const State& st) {
    return nested_op(st, "on_part_delete", {arg("tree")},
                     [](Catalogue& s, Values& v) { return on_part_delete(s, v[0]); });
}

}  // namespace shelfbook
