"""The host application's modal message box, as a small stand-in shipped with the package.

The desktop application that imports `library` brings its own `library.messagebox_view`; this
one keeps the same construction and `result`, so the catalogue window can be used and tested
without the host.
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
    """A modal box over `master` (or the application's root window): an icon mark, the message,
    and one button per given option, or a single "OK". Construction returns once the box has
    been answered; `result` then holds the pressed button's text, or None after the close
    control. `current_language` is accepted for the host's signature and not read."""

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
        self.result = text
        self.destroy()
