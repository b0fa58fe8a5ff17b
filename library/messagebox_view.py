"""The host application's modal message box, as a small stand-in.

The desktop application that imports `library` brings its own `library.messagebox_view`; this
one keeps the same construction and `result`, so the parts catalogue window
(`library.shelfbook`) can be used and tested without the host.
"""

import tkinter

import customtkinter as ctk

# Mark and colour of each icon; a box without a known icon shows the information mark.
_ICONS = {
    "info": ("i", "#3a7ebf"),
    "question": ("?", "#3a7ebf"),
    "warning": ("!", "#d68a00"),
    "error": ("\u00d7", "#db3e3e"),
}


class BaseCTkMessageBox(ctk.CTkToplevel):
    """A modal box over `master`: an icon mark, the message, and a button per given option.

    Construction returns once the box has been answered, by a button or by the window's close
    control. The box takes the input grab while it stands and gives it back to the window that
    held it before (the catalogue window, say).

    Parameters
    ----------
    master : tkinter widget or None, default None
        The window the box stands over; None for the application's root window.
    current_language : mapping or None, default None
        The host's text table; accepted for the host's signature and not read.
    font : tkinter font description or None, default None
        Font of the message and the buttons.
    center_window_func : callable or None, default None
        Called with the box once it is laid out (the host centres it).
    title : str, default ""
        Window title.
    message : str, default ""
        The message.
    icon : str, default "info"
        "info", "question", "warning" or "error"; another value shows the information mark.
    option_1 : str or None, default None
        Text of the first button.
    option_2 : str or None, default None
        Text of the second button; with neither option the box has a single "OK".

    Attributes
    ----------
    result : str or None
        The pressed button's text, or None after the close control.

    Raises
    ------
    RuntimeError
        `master` is None and there is no root window (tkinter's "Too early to show a message
        box" error).
    tkinter.TclError
        The box cannot be made (no display).
    """

    def __init__(self, master=None, current_language=None, font=None, center_window_func=None,
                 title="", message="", icon="info", option_1=None, option_2=None):
        if master is None:
            master = tkinter._get_default_root("show a message box")
        super().__init__(master)
        self.result = None
        self.title(title)
        self.resizable(False, False)
        self.transient(master)
        self.grid_columnconfigure(1, weight=1)

        mark, colour = _ICONS.get(icon, _ICONS["info"])
        self._icon = ctk.CTkLabel(self, text=mark, width=36, height=36, corner_radius=18, fg_color=colour,
                                  text_color="#ffffff", font=ctk.CTkFont(size=20, weight="bold"))
        self._icon.grid(row=0, column=0, padx=(20, 10), pady=20, sticky="n")
        self._message = ctk.CTkLabel(self, text=message, font=font, justify="left", anchor="w",
                                     wraplength=360)
        self._message.grid(row=0, column=1, padx=(0, 20), pady=20, sticky="w")

        buttons = ctk.CTkFrame(self, fg_color="transparent")
        buttons.grid(row=1, column=0, columnspan=2, padx=20, pady=(0, 20), sticky="e")
        options = [o for o in (option_1, option_2) if o is not None] or ["OK"]
        for text in options:
            ctk.CTkButton(buttons, text=text, font=font, width=100,
                          command=lambda t=text: self._press(t)).pack(side="left", padx=(10, 0))

        self.protocol("WM_DELETE_WINDOW", self.destroy)
        self.update_idletasks()
        if center_window_func is not None:
            center_window_func(self)
        # Modal over whatever held the input before (the catalogue window, say), which gets it
        # back when the box closes.
        previous = self.grab_current()
        self.grab_set()
        self.wait_window()
        if previous is not None and previous is not self:
            try:
                if previous.winfo_exists():
                    previous.grab_set()
            except tkinter.TclError:
                pass

    def _press(self, text):
        """The command of a button: keeps its text as the result and closes the box."""
        self.result = text
        self.destroy()
