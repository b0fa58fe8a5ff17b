"""The stamp of an installation: what the package in the virtual environment was built from.

    python3 setup_stamp.py check STAMP_FILE TESTS STRICT   exit 0, and one line, when current
    python3 setup_stamp.py show TESTS STRICT               the stamp of this checkout (exit 1: none)

scripts/setup_env.sh skips its work when the environment is current for this checkout: the
package was installed from the same build inputs (a hash of their contents, whether committed
or not), with the same compiler settings from the environment, and with at least the test
modules and strictness asked for (a test build serves the main job too). Only a git checkout
gets a stamp; anything else is always built.
"""
import hashlib
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Tracked paths that never go into the build: a change to them needs no new install.
NOT_BUILT = ("README.md", "docs/", "bench/", "examples/", "tests/python/", "tests/dxf-corpus/", ".ci/",
             "scripts/")
# ...except these, which make the install itself.
BUILT_SCRIPTS = ("scripts/setup_env.sh", "scripts/install_system_deps.sh")
# Folders whose new, not yet committed files are build inputs too (a new source file, say).
SOURCE_FOLDERS = ("src/", "library/", "protector/", "tests/core/", "tests/protector/")
# Environment variables that change what the compiler makes.
BUILD_ENV = ("CC", "CXX", "CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "CMAKE_ARGS", "CMAKE_GENERATOR")


def git_files(*options):
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", *options], capture_output=True, check=True,
                         timeout=60).stdout
    return [p.decode("utf-8", "surrogateescape") for p in out.split(b"\0") if p]


def build_inputs():
    """The files that go into the build, in a fixed order."""
    tracked = [p for p in git_files("--cached")
               if p in BUILT_SCRIPTS or not p.startswith(NOT_BUILT)]
    new = [p for p in git_files("--others", "--exclude-standard") if p.startswith(SOURCE_FOLDERS)]
    return sorted(set(tracked) | set(new))


def sources_hash():
    h = hashlib.sha256()
    for path in build_inputs():
        full = os.path.join(ROOT, path)
        if not os.path.isfile(full):
            continue  # deleted, not yet committed
        with open(full, "rb") as f:
            content = f.read()
        h.update(path.encode("utf-8", "surrogateescape") + b"\0" + str(len(content)).encode() + b"\0" + content)
    return h.hexdigest()


def current_stamp(tests, strict):
    lines = [f"sources {sources_hash()}", f"tests {tests}", f"strict {strict}"]
    lines += [f"env {k}={os.environ[k]}" for k in BUILD_ENV if os.environ.get(k)]
    return lines


def read_stamp(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError:
        return None


def serves(stored, wanted):
    """True when the installation `stored` was built as `wanted` asks, or as a superset of it."""
    if stored is None:
        return False
    superset = {"tests ON": "tests OFF", "strict ON": "strict OFF"}
    return sorted(superset.get(line, line) if superset.get(line) in wanted else line for line in stored) == \
        sorted(wanted)


def main(argv):
    if len(argv) == 4 and argv[1] == "show":
        action, path, (tests, strict) = "show", None, argv[2:]
    elif len(argv) == 5 and argv[1] == "check":
        action, path, tests, strict = argv[1:]
    else:
        sys.exit(__doc__)
    try:
        wanted = current_stamp(tests, strict)
    except (OSError, subprocess.SubprocessError):
        return 1  # not a git checkout (or no git): no stamp, always built
    if action == "show":
        print("\n".join(wanted))
        return 0
    stored = read_stamp(path)
    if not serves(stored, wanted):
        return 1
    built = ", ".join(line for line in stored if line.startswith(("tests ", "strict ")))
    venv = os.path.relpath(os.path.dirname(os.path.abspath(path)))
    print(f"setup: {venv} is current for this checkout (build inputs {wanted[0].split()[1][:12]}, {built}); "
          f"nothing to build (CAMGRIND_ALWAYS_BUILD=1 builds anyway)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
