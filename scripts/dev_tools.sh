# Pinned developer tools in the project's virtual environment. Sourced by format.sh, tidy.sh and
# coverage.sh:
#   dev_tools_use NAME...   installs each named tool at the version scripts/dev-tools.txt pins,
#                           unless the environment has that version already, and puts the
#                           environment's bin folder first on PATH.
# The environment is the active one, else CAMGRIND_VENV (default: .venv in the checkout), made
# here when it does not exist yet.

DEV_TOOLS_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

dev_tools_use() {
    local venv="${VIRTUAL_ENV:-${CAMGRIND_VENV:-$DEV_TOOLS_ROOT/.venv}}"
    if [ ! -x "$venv/bin/python" ]; then
        python3 -m venv "$venv"
    fi
    local name pin have
    local wanted=()
    for name in "$@"; do
        pin="$(grep -E "^${name}==" "$DEV_TOOLS_ROOT/scripts/dev-tools.txt")" || {
            echo "dev_tools.sh: no pinned version of $name in scripts/dev-tools.txt" >&2
            return 1
        }
        have="$("$venv/bin/python" -c 'import importlib.metadata as m, sys
try:
    print(m.version(sys.argv[1]))
except m.PackageNotFoundError:
    pass' "$name")"
        [ "$name==$have" = "$pin" ] || wanted+=("$pin")
    done
    if [ ${#wanted[@]} -gt 0 ]; then
        echo "Installing ${wanted[*]}"
        "$venv/bin/python" -m pip install -q "${wanted[@]}"
    fi
    PATH="$venv/bin:$PATH"
    export PATH
}
