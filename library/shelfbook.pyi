"""The parts catalogue window.

`show_parts_library_window` opens a modal window over the host's main window that lists the
parts stored under a parts library folder (one folder per part, holding copies of the host's
master configuration files) and offers five buttons: Add (store the host's current
configuration files as a new part), Rename, Refresh, Delete and Load (copy a part's files back
over the host's files and have the host reload them). Message boxes come from the host's
`library.messagebox_view.BaseCTkMessageBox`; the package ships a small stand-in of it.

The host's interface texts: `current_language` must hold these 34 keys (any mapping
subscripted by them). A table that lacks any of them is refused when the window is called,
before anything is built, with one KeyError naming every missing key in this order. Texts
with a placeholder are filled with the text's own `format` (the host writes the placeholder in
braces).

    parts_library_title              title of the catalogue window
    part_list_col_name               heading of the part name column (it also sets its width)
    part_list_col_config             heading of the column showing each part's drawing
    btn_add                          the Add button
    btn_modify                       the Rename button
    btn_refresh                      the Refresh button
    btn_delete                       the Delete button, and the option that confirms a deletion
    btn_import                       the Load button, and the option that confirms a load
    btn_cancel                       the option that declines a deletion or a load
    part_add_title                   title of the dialog asking for a new part's name
    part_add_prompt                  text of that dialog
    part_add_exists_title            title of the box: the name is taken (add, rename)
    part_add_exists_message          text of that box
    save_file_error_title            title of the box: adding a part failed
    save_file_error_message          its text; a line feed and the error's text follow it
    part_select_error_title          title of the box: no part is selected (rename, delete, load)
    part_select_error_message        text of that box
    part_modify_title                title of the rename dialog
    part_modify_prompt               text of the rename dialog; placeholder {old_name}
    part_rename_error_title          title of the box: renaming failed
    part_rename_error_message        its text; placeholder {e}, the error
    part_delete_title                title of the box confirming a deletion
    part_delete_confirm_message      its text; placeholder {part_name}
    part_delete_error_title          title of the box: deleting failed
    part_delete_error_message        its text; placeholder {e}, the error
    part_import_title                title of the box confirming a load
    part_import_confirm_message      its text; placeholder {part_name}
    part_import_error_title          title of the box: loading failed (missing files and others)
    part_import_error_message        text for missing files; "\\nMissing: " and their names follow
    part_import_success_title        title of the box: the part is loaded
    part_import_success_message      its text; placeholder {part_name}
    part_import_generic_error_message  text for other load failures; placeholder {e}, the error
    part_dev_error_title             title of the box: the host's reload failed
    part_dev_error_message           its text

Every parameter can be given by position or by keyword; a wrong number of arguments or an
unknown keyword is a plain TypeError.
"""

from collections.abc import Callable, Mapping
from os import PathLike
from typing import Any

def show_parts_library_window(
    root: Any,
    current_language: Mapping[str, str],
    font: Any,
    center_window: Callable[[Any], object],
    config_map: Mapping[Any, Any],
    config_main_file: str | PathLike[str],
    parts_library_dir: str | PathLike[str],
    on_save_all_parameters: Callable[..., object],
    load_saved_values: Callable[[], object],
    toggle_lift_vars_display: Callable[[], object],
) -> None:
    """Opens the modal parts catalogue window over `root` and returns after it has been closed.

    The parts library folder is created when missing; the window lists one row per part folder
    with the drawing that the part's main configuration names ("dxf_file"), and its buttons
    act on the part whose row has the focus. Add first has the host save its values
    (`on_save_all_parameters(show_message=False)`), then copies the master configuration files
    into a new part folder (a name must be one folder name inside the library). Delete removes
    the part's whole folder (a part that is a link to a folder is refused). Load copies the
    part's files over the master files as one step (all staged first, so a failure changes
    none), calls `load_saved_values()` and `toggle_lift_vars_display()` and closes the window.
    Refused input and failures of the buttons are shown in message boxes. The window holds the
    input grab while it stands; the ttk style settings it makes ("clam" theme, the
    "Treeview" styles) stay in force afterwards.

    Parameters
    ----------
    root : customtkinter.CTk
        The host's main window: master and transient parent of the catalogue window, which is
        centred on it.
    current_language : mapping of str to str
        The host's interface texts by key; the 34 keys of the module's doc text (help of
        library.shelfbook) must all be there.
    font : tkinter font description
        For example ("Arial", 12): the font of the buttons, the list and the message boxes; its
        line space sets the row height (at least 28 pixels).
    center_window : callable
        The host's window-centring function, handed to every message box as
        `center_window_func`.
    config_map : mapping
        The host's configuration map; element 1 of each value is the path of one master
        configuration file. A part holds one copy of each.
    config_main_file : str or path
        The host's main configuration file; its base name is the file read in each part folder
        for the drawing shown in the list.
    parts_library_dir : str or path
        The parts library folder: one subfolder per part.
    on_save_all_parameters : callable
        Writes the host's current values to the master files; called with
        `show_message=False` before a part is added.
    load_saved_values : callable
        Reloads the host from the master files; called without arguments after a part has
        been loaded.
    toggle_lift_vars_display : callable
        Called without arguments right after `load_saved_values`.

    Returns
    -------
    None
        Once the window has been closed.

    Raises
    ------
    KeyError
        `current_language` lacks texts of the catalogue: one error naming every missing key,
        raised before anything is built or created.
    OSError
        The parts library folder cannot be created (before any window exists).
    Exception
        Any other failure while the window is built reaches the caller as it was raised; no
        window is left behind holding the grab.
    """
