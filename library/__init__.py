"""The cam-grinding package: the extension modules (function, scopeview, lobetrace, wheelpass,
shelfbook) and the small stand-ins for the host application's own modules."""

# Run from a source checkout, this folder stands on sys.path before the installed package; the
# compiled modules are found in the installed one all the same.
from pkgutil import extend_path

__path__ = extend_path(__path__, __name__)
