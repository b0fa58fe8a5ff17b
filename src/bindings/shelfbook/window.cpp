// show_parts_library_window: the modal parts catalogue window, its colours and list-view style,
// its buttons, and the message-box factory its handlers use.
#include "catalogue.hpp"

namespace shelfbook {

using namespace camgrind::bind;

namespace {

// CTkMessageBox(master=None, **kwargs): the host's box with the window's language table, font and
// centring operation, which the caller's keywords may not override.
py::object make_message_box_factory(const State& st) {
    // The options object only lasts for this scope. It keeps pybind11 from writing its generic
    // (*args, **kwargs) signature into this one function's docstring.
    py::options options;
    options.disable_function_signatures();
    return py::cpp_function(
        [st](py::args args, py::kwargs kwargs) -> py::object {
            // The messages mirror Python's own for a function with a single optional positional
            // parameter, master.
            if (args.size() > 1)
                throw py::type_error("CTkMessageBox() takes from 0 to 1 positional arguments but " +
                                     std::to_string(args.size()) + " were given");
            py::dict rest;
            if (kwargs) rest = py::dict(kwargs);
            py::object master = py::none();
            // master may come positionally or by keyword, but not both: CTkMessageBox(win,
            // master=win) is refused with a TypeError.
            if (args.size() == 1) {
                if (rest.contains("master"))
                    throw py::type_error("CTkMessageBox() got multiple values for argument 'master'");
                master = args[0];
            } else if (rest.contains("master")) {
                master = rest.attr("pop")("master");
            }
            // These three keywords are always taken from the window state, so the caller supplying
            // any of them is a TypeError and not a silent override.
            for (const char* fixed : {"current_language", "font", "center_window_func"})
                if (rest.contains(fixed))
                    throw py::type_error(std::string("CTkMessageBox() got multiple values for keyword argument '") +
                                         fixed + "'");
            // The factory holds the state by shared pointer and can outlive the window. Once open
            // is false, each call is refused instead of using the window's dropped state.
            if (!st->open)
                throw std::runtime_error("CTkMessageBox(): the parts catalogue window it belongs to has closed");
            py::dict kw;
            kw["master"] = master;
            kw["current_language"] = st->current_language;
            kw["font"] = st->font;
            kw["center_window_func"] = st->center_window;
            // The remaining caller keywords are passed through unchanged. None of them can
            // overwrite the four set above, because those were refused or popped earlier.
            for (auto item : rest) kw[item.first] = item.second;
            return st->ns("BaseCTkMessageBox")(**kw);
        },
        py::name("CTkMessageBox"));
}

// The seven colours that apply_style and the row tags use.
struct Colours {
    py::object select_bg, select_fg, hover_bg, even_row_bg, odd_row_bg, fg, grid_color;
};

// The seven catalogue colours of the current theme and appearance mode; a theme that lacks any
// of them gives the fallback set of the mode.
Colours catalogue_colours(const Catalogue& st) {
    py::object ctk = st.ns("ctk");
    py::object mode = ctk.attr("get_appearance_mode")().attr("lower")();
    // Theme colour entries are read by index, with 0 for light and 1 for dark. Any mode whose
    // lower-cased name is not "dark" uses index 0.
    const int mode_index = py_eq(mode, py::str("dark")) ? 1 : 0;
    Colours c;
    try {
        py::object theme = ctk.attr("ThemeManager").attr("theme");
        auto read = [&](const char* widget, const char* key) {
            return py::object(theme[py::str(widget)][py::str(key)][py::int_(mode_index)]);
        };
        c.select_bg = read("CTkButton", "fg_color");
        c.select_fg = read("CTkButton", "text_color");
        c.hover_bg = read("CTkButton", "hover_color");
        c.even_row_bg = read("CTkFrame", "fg_color");
        c.odd_row_bg = read("CTkEntry", "fg_color");
        c.fg = read("CTkLabel", "text_color");
        c.grid_color = read("CTkEntry", "border_color");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_KeyError)) throw;
        const bool dark = mode_index == 1;
        c.select_bg = py::str("#3a7ebf");
        c.select_fg = py::str("#ffffff");
        c.hover_bg = py::str("#325882");
        c.even_row_bg = py::str(dark ? "#2b2b2b" : "#f2f2f2");
        c.odd_row_bg = py::str(dark ? "#343638" : "#ebebeb");
        c.fg = py::str(dark ? "#ffffff" : "#1a1a1a");
        c.grid_color = py::str(dark ? "#565656" : "#d6d6d6");
    }
    return c;
}

// One and a half line spaces of the window font, at least 28 pixels.
py::object row_height(const Catalogue& st) {
    // Example: a linespace of 17 gives int(25.5) = 25, raised to 28; a linespace of 24 gives 36.
    // Any failure, including an unloadable font, prints the error and gives 28.
    py::object height;
    try_except(
        [&] {
            py::object font = st.ns("tkfont").attr("Font")(py::arg("font") = st.font);
            py::object linespace = font.attr("metrics")("linespace");
            height = builtin("int")(linespace * py::float_(1.5));
            if (height < py::int_(28)) height = py::int_(28);
        },
        [&](py::handle e) {
            print_line(py::str("Error calculating row height: ") + py::str(e));
            height = py::int_(28);
        });
    return height;
}

// [(state, value)]: a style map of one state pair.
py::list state_pair(const char* state, py::handle value) {
    py::list l;
    l.append(py::make_tuple(state, value));
    return l;
}

void apply_style(const Catalogue& st, py::handle style, const Colours& c, py::handle rowheight) {
    // ttk style settings apply to the theme in use, so "clam" is selected before any configure,
    // map or layout call below.
    style.attr("theme_use")("clam");
    style.attr("configure")("Treeview", py::arg("background") = c.even_row_bg, py::arg("foreground") = c.fg,
                            py::arg("fieldbackground") = c.even_row_bg, py::arg("borderwidth") = 0,
                            py::arg("rowheight") = rowheight, py::arg("highlightthickness") = 0, py::arg("bd") = 0,
                            py::arg("font") = st.font);
    style.attr("configure")("Treeview.Heading", py::arg("background") = c.odd_row_bg, py::arg("foreground") = c.fg,
                            py::arg("font") = st.font, py::arg("borderwidth") = 0, py::arg("relief") = "flat");
    // Headings take the hover colour while the pointer is over them.
    style.attr("map")("Treeview.Heading", py::arg("background") = state_pair("active", c.hover_bg));
    style.attr("map")("Treeview", py::arg("background") = state_pair("selected", c.select_bg),
                      py::arg("foreground") = state_pair("selected", c.select_fg));
    // The list view keeps its tree area only (no border elements).
    py::dict area;
    area["sticky"] = "nswe";
    // The layout is a list of one (element, options) pair, so only the tree area is drawn,
    // stretched to all four sides.
    style.attr("layout")("Treeview", state_pair("Treeview.treearea", area));
    style.attr("configure")("Treeview.Separator", py::arg("background") = c.grid_color);
}

// A button command: no arguments, the handler's result passed back to the button.
py::object command(const State& st, py::object (*call)(Catalogue&)) {
    // Each button gets a callable that takes no arguments. call is a plain function pointer, so
    // the handlers in add_buttons must be lambdas without captures.
    return nested_op(st, "<lambda>", {}, [call](Catalogue& s, Values&) { return call(s); });
}

// The window's title, size, grab, list view and the empty button row (steps 3 to 14), once the
// window itself exists. Returns the button row.
py::object build_window(Catalogue& st, py::handle root) {
    py::object ctk = st.ns("ctk");
    py::object ttk = st.ns("ttk");
    py::object west = st.ns("tk").attr("W");
    py::object win = st.lib_window;

    // Title, fixed starting size, and a transient window over root. grab_set makes the window
    // modal until wait_window returns in show_parts_library_window.
    win.attr("title")(st.text("parts_library_title"));
    win.attr("geometry")("650x500");
    win.attr("transient")(root);
    win.attr("grab_set")();
    // Row 0 and column 0 take all spare space, so the list grows with the window and the button
    // row keeps its height.
    win.attr("grid_columnconfigure")(0, py::arg("weight") = 1);
    win.attr("grid_rowconfigure")(0, py::arg("weight") = 1);

    py::object list_frame = ctk.attr("CTkFrame")(win);
    list_frame.attr("grid")(py::arg("row") = 0, py::arg("column") = 0, py::arg("padx") = 10, py::arg("pady") = 10,
                            py::arg("sticky") = "nsew");
    list_frame.attr("grid_rowconfigure")(0, py::arg("weight") = 1);
    list_frame.attr("grid_columnconfigure")(0, py::arg("weight") = 1);

    Colours colours = catalogue_colours(st);
    py::object style = ttk.attr("Style")(win);
    py::object rowheight = row_height(st);
    apply_style(st, style, colours, rowheight);

    py::object tree = ttk.attr("Treeview")(list_frame, py::arg("columns") = py::make_tuple("PartName", "Details"),
                                           py::arg("show") = "headings", py::arg("style") = "Treeview");
    // Stored on the state, because the button handlers and populate_part_treeview reach the list
    // view through st.tree.
    st.tree = tree;
    tree.attr("tag_configure")("evenrow", py::arg("background") = colours.even_row_bg,
                               py::arg("foreground") = colours.fg);
    tree.attr("tag_configure")("oddrow", py::arg("background") = colours.odd_row_bg,
                               py::arg("foreground") = colours.fg);
    tree.attr("heading")("PartName", py::arg("text") = st.text("part_list_col_name"), py::arg("anchor") = west);
    tree.attr("heading")("Details", py::arg("text") = st.text("part_list_col_config"), py::arg("anchor") = west);
    // PartName starts at 150 pixels and does not stretch; populate_part_treeview later widens it
    // to fit the names. Details takes the rest of the width.
    tree.attr("column")("PartName", py::arg("width") = 150, py::arg("anchor") = west, py::arg("stretch") = false);
    tree.attr("column")("Details", py::arg("width") = 350, py::arg("anchor") = west, py::arg("stretch") = true);

    // The scrollbar moves the view and the view reports its position back, so the two stay in
    // step.
    py::object scrollbar = ctk.attr("CTkScrollbar")(list_frame, py::arg("command") = tree.attr("yview"));
    tree.attr("configure")(py::arg("yscrollcommand") = scrollbar.attr("set"));
    tree.attr("grid")(py::arg("row") = 0, py::arg("column") = 0, py::arg("sticky") = "nsew");
    scrollbar.attr("grid")(py::arg("row") = 0, py::arg("column") = 1, py::arg("sticky") = "ns");

    py::object button_frame = ctk.attr("CTkFrame")(win, py::arg("fg_color") = "transparent");
    button_frame.attr("grid")(py::arg("row") = 1, py::arg("column") = 0, py::arg("padx") = 10,
                              py::arg("pady") = py::make_tuple(0, 10), py::arg("sticky") = "ew");
    // Five equal-weight columns, one for each button in add_buttons.
    button_frame.attr("grid_columnconfigure")(py::make_tuple(0, 1, 2, 3, 4), py::arg("weight") = 1);
    return button_frame;
}

void add_buttons(const State& st, py::handle frame) {
    // A null fg keeps the default button colours; when fg is given, hover is given with it.
    struct ButtonSpec {
        const char* key;
        py::object (*call)(Catalogue&);
        const char* fg;
        const char* hover;
    };
    // Each handler reads s.tree and s.lib_window when the button is clicked, not when it is built.
    const ButtonSpec specs[] = {
        {"btn_add", [](Catalogue& s) { return s.on_part_add(s.tree, s.lib_window); }, nullptr, nullptr},
        {"btn_modify", [](Catalogue& s) { return s.on_part_modify(s.tree, s.lib_window); }, nullptr, nullptr},
        {"btn_refresh", [](Catalogue& s) { return s.populate_part_treeview(s.tree); }, nullptr, nullptr},
        {"btn_delete", [](Catalogue& s) { return s.on_part_delete(s.tree); }, "#DB3E3E", "#C23636"},
        {"btn_import", [](Catalogue& s) { return s.on_part_import(s.tree, s.lib_window); }, "#0F7633", "#15A246"},
    };
    py::object ctk = st->ns("ctk");
    int column = 0;
    for (const ButtonSpec& row : specs) {
        py::kwargs kw;
        kw["text"] = st->text(row.key);
        kw["font"] = st->font;
        kw["command"] = command(st, row.call);
        if (row.fg != nullptr) {
            kw["fg_color"] = row.fg;
            kw["hover_color"] = row.hover;
        }
        py::object button = ctk.attr("CTkButton")(frame, **kw);
        button.attr("grid")(py::arg("row") = 0, py::arg("column") = column, py::arg("padx") = 10,
                            py::arg("sticky") = "ew");
        ++column;
    }
}

// Builds the catalogue state from the ten arguments in order, makes its operations, ensures the
// library directory exists, then builds, fills and centres the window. It blocks until the window
// is closed. The state is dropped on every way out, normal or failing.
py::object show_parts_library_window(Call& c) {
    // The language table is checked before any state or window exists, so a bad table leaves
    // nothing behind.
    require_texts(c[1]);
    // Shared, because the message-box factory and the nested operations capture the same state.
    auto st = std::make_shared<Catalogue>();
    st->module = c.module;
    py::object root = c[0];
    st->current_language = c[1];
    st->font = c[2];
    st->center_window = c[3];
    st->config_map = c[4];
    st->config_main_file = c[5];
    st->parts_library_dir = c[6];
    st->on_save_all_parameters = c[7];
    st->load_saved_values = c[8];
    st->toggle_lift_vars_display = c[9];
    try {
        // All operations are made before the window is built, so the first fill and the button
        // commands find them in place.
        st->CTkMessageBox = make_message_box_factory(st);
        make_store_operations(st);
        st->on_part_add = make_on_part_add(st);
        st->on_part_modify = make_on_part_modify(st);
        st->on_part_delete = make_on_part_delete(st);
        st->on_part_import = make_on_part_import(st);

        st->ns("os").attr("makedirs")(st->parts_library_dir, py::arg("exist_ok") = true);

        py::object win = st->ns("ctk").attr("CTkToplevel")(root);
        // Set before build_window, which reads st.lib_window rather than taking the window as an
        // argument.
        st->lib_window = win;
        try {
            py::object button_frame = build_window(*st, root);
            add_buttons(st, button_frame);
            st->populate_part_treeview(st->tree);
            // Centre on the main window; only the position changes.
            centre_over(win, root);
        } catch (...) {
            // Nothing half-built may stay behind holding the grab over the host's windows.
            try {
                // A failure during destroy is swallowed, so the rethrow below reports the original
                // error.
                win.attr("destroy")();
            } catch (py::error_already_set&) {
                // ignored: the error in flight is the one to report
            }
            throw;
        }
        // Blocks in the Tk event loop until the window is destroyed. The buttons' handlers run
        // during this call.
        win.attr("wait_window")();
    } catch (...) {
        // Dropped before rethrowing, so a failed build or handler does not leave the state
        // reachable through closures that are still held.
        st->drop();
        throw;
    }
    st->drop();
    return py::none();
}

void register_window(py::module_& m) {
    // Each argument name is bound in the order show_parts_library_window reads c[0] to c[9].
    def_op(m, "show_parts_library_window",
           {arg("root"), arg("current_language"), arg("font"), arg("center_window"), arg("config_map"),
            arg("config_main_file"), arg("parts_library_dir"), arg("on_save_all_parameters"), arg("load_saved_values"),
            arg("toggle_lift_vars_display")},
           show_parts_library_window, Wrap::No);
}

}  // namespace

CAMGRIND_REGISTER(shelfbook, 10, register_window);

}  // namespace shelfbook
