"""The cam-grinding package: from a DXF drawing of a cam contour to NC programs.

Extension modules (compiled; type stubs beside them, so editors complete names and parameters):

    library.function    contour points, arc and line fitting, cam profile data, cam motion,
                        error correction, curve fits, the changelog
    library.scopeview   plots in the host's figures, interactive HTML reports
    library.lobetrace   the NC block of one wheel diameter
    library.wheelpass   the main program over a range of wheel diameters (the main road)
    library.shelfbook   the parts catalogue window

and the small stand-ins for the host application's own modules:

    library.quarvel_encryption   finds `protector` and has it encrypt a main program
    library.messagebox_view      the modal message box of the catalogue window

After `import library`, each module is imported when first reached (`library.function`).
`help(library.<module>)` describes a module's conventions (units, errors) and every operation
with its parameters, result and errors; `inspect.signature` shows each operation's parameters
and defaults.
"""

# Run from a source checkout, this folder stands on sys.path before the installed package; the
# compiled modules are found in the installed one all the same.
from pkgutil import extend_path

__path__ = extend_path(__path__, __name__)

# The modules are imported when first reached as attributes (`import library` and then
# `help(library.function)`), not by the package's own import: that stays quick, and a module the
# host put in place in sys.modules is the one the attribute gives.
import importlib as _importlib
from typing import TYPE_CHECKING

_MODULES = ("function", "scopeview", "lobetrace", "wheelpass", "shelfbook", "quarvel_encryption", "messagebox_view")

# `from library import *` binds every module (importing each as it is reached).
__all__ = list(_MODULES)

if TYPE_CHECKING:
    from . import function, lobetrace, messagebox_view, quarvel_encryption, scopeview, shelfbook, wheelpass


def __getattr__(name):
    if name in _MODULES:
        return _importlib.import_module(f"{__name__}.{name}")
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    return sorted(set(globals()) | set(_MODULES))
