"""Stand-in for the host application's encryption bridge: finds the `protector` program and has it
encrypt a finished main program into the controller's protected form.

The host ships its own module under this name; this one lets the package run the main road end to
end. The application's base path is this package's folder, or the folder named by the environment
variable CAMGRIND_APP_BASE_PATH.
"""
import os
import subprocess
import sysconfig

BASE_PATH_VARIABLE = "CAMGRIND_APP_BASE_PATH"
PROTECTOR_NAME = "protector.exe" if os.name == "nt" else "protector"


def _get_app_base_path():
    """The application's base path: CAMGRIND_APP_BASE_PATH when set, else this package's folder."""
    return os.environ.get(BASE_PATH_VARIABLE) or os.path.dirname(os.path.abspath(__file__))


def _scripts_directories():
    """The scripts folder of the installation that holds this package (where `pip install .` puts
    `protector`), then the interpreter's default one."""
    site = os.path.normcase(os.path.realpath(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    found = []
    for scheme in sysconfig.get_scheme_names():
        try:
            paths = sysconfig.get_paths(scheme)
        except KeyError:  # a scheme of another platform
            continue
        libs = {os.path.normcase(os.path.realpath(paths[key])) for key in ("purelib", "platlib") if key in paths}
        if site in libs and "scripts" in paths:
            found.append(paths["scripts"])
    found.append(sysconfig.get_path("scripts"))
    return found


def _find_protector_exe(base):
    """The `protector` program beside the application (in `base`), else in the installation's
    scripts folder; an empty text when there is none."""
    for folder in [base, *_scripts_directories()]:
        candidate = os.path.join(folder, PROTECTOR_NAME)
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return ""


def _decoded(raw):
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")  # the console messages of protector are Latin-1


def _signature(path):
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns)


def _run_encryption_process(path, exe):
    """Runs `exe -f <stem>.CPF <name>` in the program's folder (an argument list, no shell) and
    returns the path of the encrypted file. Raises when protector fails or writes no new file."""
    folder, name = os.path.split(os.path.abspath(os.fspath(path)))
    # protector splits its file arguments at "," and ";" and reads a leading "-" as an option.
    if not name or "," in name or ";" in name or name.startswith("-"):
        raise ValueError(f"protector cannot be given the file name {name!r} (no ',' or ';', no leading '-')")
    output_name = os.path.splitext(name)[0] + ".CPF"
    output = os.path.join(folder, output_name)
    before = _signature(output)
    result = subprocess.run(
        [os.path.abspath(os.fspath(exe)), "-f", output_name, name], cwd=folder, capture_output=True, check=False
    )
    message = (_decoded(result.stderr).strip() or _decoded(result.stdout).strip())
    if result.returncode != 0:
        raise RuntimeError(f"protector failed with exit status {result.returncode}: {message}")
    after = _signature(output)
    if after is None:
        raise RuntimeError(f"protector wrote no {output_name}" + (f": {message}" if message else ""))
    # A device or a FIFO is written in place and keeps no trace of the write: nothing to compare.
    if after == before and os.path.isfile(output):
        raise RuntimeError(f"protector left {output_name} as it was before the run" + (f": {message}" if message else ""))
    return output
