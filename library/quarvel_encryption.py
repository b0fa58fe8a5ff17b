"""Stand-in for the host application's encryption bridge.

It finds the `protector` program and has it encrypt a finished main program into the
controller's protected form (CV_<STEM>.CPF beside CV_<STEM>.SPF). `library.wheelpass` imports
its three functions when a call asks for encryption:

    base = _get_app_base_path()
    exe = _find_protector_exe(base)          # "" when there is none
    _run_encryption_process(program, exe)

The host ships its own module under this name; this one lets the package run the main road end
to end. The application's base path is this package's folder, or the folder named by the
environment variable CAMGRIND_APP_BASE_PATH. protector encrypts with the key values it was
built with, or those of the PROTECTOR_* environment variables (docs/protector.md).
"""
import os
import subprocess
import sysconfig

BASE_PATH_VARIABLE = "CAMGRIND_APP_BASE_PATH"
PROTECTOR_NAME = "protector.exe" if os.name == "nt" else "protector"


def _get_app_base_path():
    """The application's base path: CAMGRIND_APP_BASE_PATH when set, else this package's folder.

    Returns
    -------
    str
        The folder in which the application's programs (protector) are looked for first.

    Raises
    ------
    Nothing
        It reads the environment only.
    """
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
    """The `protector` program beside the application, else in the installation's scripts folder.

    Parameters
    ----------
    base : str or path
        The application's base path (`_get_app_base_path()`), searched first.

    Returns
    -------
    str
        The path of an executable `protector` (protector.exe on Windows); an empty text when
        there is none.

    Raises
    ------
    Nothing
        A folder that does not exist is passed over.
    """
    for folder in [base, *_scripts_directories()]:
        candidate = os.path.join(folder, PROTECTOR_NAME)
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return ""


def _decoded(raw):
    """protector's console output as text: UTF-8, else Latin-1."""
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")  # the console messages of protector are Latin-1


def _signature(path):
    """What tells a rewritten file from the one before: inode, size and times; None when absent."""
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns)


def _run_encryption_process(path, exe):
    """Has `protector` encrypt the program at `path` into <stem>.CPF beside it.

    Runs `exe -f <stem>.CPF <name>` in the program's folder (an argument list, no shell) and
    waits for it.

    Parameters
    ----------
    path : str or path
        The main program (CV_<STEM>.SPF).
    exe : str or path
        The `protector` program (`_find_protector_exe`).

    Returns
    -------
    str
        The path of the encrypted file.

    Raises
    ------
    ValueError
        A program name with "," or ";" or a leading "-" (protector would split or misread it).
    RuntimeError
        protector ended with a non-zero status (its message included), wrote no file, or left
        an existing file as it was. An encrypted file written in place into a device, also
        through a link, keeps no trace of the write and is no failure.
    OSError
        `exe` cannot be started.
    """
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
