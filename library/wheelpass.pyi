"""The main program of a cam over a range of grinding-wheel diameters.

`wheelpass` is the entry point of the main road: it has `library.lobetrace` make one NC block
per wheel diameter, writes them with a comment header and a `WHEEL_DIA` selector into one main
program, CV_<STEM>.SPF, and on request has the host's encryption bridge
(`library.quarvel_encryption`) run `protector` on it.

Lengths are in drawing units (the DXF file's; millimetres on the machine). Every parameter can be
given by position or by keyword; a wrong number of arguments or an unknown keyword is a plain
TypeError.
"""

from os import PathLike

def wheelpass(
    dia_max: float,
    dia_min: float,
    dia_fix: float,
    dia_step: float,
    dxf_path: str | PathLike[str],
    save_path: str | PathLike[str],
    segment_length: float,
    points_num: int,
    head_content: str,
    version: object,
    fit_arc_choice_index: object,
    fit_arcs_choice_accuracy: float,
    g_code_reverse: object,
    quarvel_encryption: object,
    ui_config_name: str,
) -> None:
    """Writes the main program of the cam drawn in `dxf_path` for the wheels dia_max down to dia_min.

    The diameters are dia_max - i * dia_step for i = 0 to the integer part of
    (dia_max - dia_min) / dia_step, that count computed in decimal arithmetic from the values'
    texts (300.0 to 299.3 in steps of 0.1 is 7 steps), the diameters themselves in the
    arithmetic of the values passed; at most 100 diameters. `lobetrace` makes one block per
    diameter, largest first, with `if_plot` true for the first only (its diagnostic files). The
    program file save_path + "/CV_" + the drawing's stem (upper-cased, "." made "_") + ".SPF"
    holds the comment header (`head_content`, version, date, range, compensation, step, the
    motion-line count of the smallest diameter's block), the `WHEEL_DIA` selector and the
    blocks. It is written whole to a temporary file beside the target, stripped of leading white
    space there and renamed over it.

    The selector sends a wheel of at least dia_max to the largest block, a wheel between two
    labels to the block of the next smaller label (the largest listed diameter not above it)
    and a wheel below the smallest label to the smallest block; choose `dia_step` for the
    error that the next smaller label's path leaves on your cam (docs/operations.md, "The
    diameter selector").

    Parameters
    ----------
    dia_max : float or int
        Largest wheel diameter, the first block, in millimetres.
    dia_min : float or int
        Smallest wheel diameter of the range, in millimetres (it gets a block only when the
        range reaches it in whole steps; otherwise one printed note names the last diameter
        written).
    dia_fix : float or int
        Wheel diameter compensation in millimetres, added to every diameter for the offset and
        written in the header.
    dia_step : float or int
        Step between two diameters, in millimetres; greater than 0. Written in the header as its
        plain text (10 for the integer, 10.0 for the float).
    dxf_path : str or path
        The cam contour drawing (DXF); its stem names the program.
    save_path : str or path
        Output folder of the program and the diagnostic files; it must exist.
    segment_length : float
        Sampling step along the drawing's entities, in drawing units (0.01 is usual).
    points_num : int
        Number of path points per block in points mode (arc mode always uses 3600).
    head_content : str
        Free header text; every line of it becomes a comment line of the program, whatever line
        breaks it holds. It must have a UTF-8 form (no lone surrogate).
    version : object
        Software version, written in the header as its plain text, which must have a UTF-8 form.
    fit_arc_choice_index : object
        0 (compared by value) selects points mode, an X/C move per point; any other value
        selects arc mode, fitted arcs and lines under TRANSMIT.
    fit_arcs_choice_accuracy : float or int
        Arc-mode tolerance factor: the arcs keep within 0.0001 * this value drawing units of
        the path; in arc mode greater than 0 and at most 1000 (0.1 mm).
    g_code_reverse : object
        0 (compared by value) writes each arc of arc mode with the code of its own direction,
        G02 clockwise and G03 counter-clockwise; any other value swaps the two.
    quarvel_encryption : object
        When true, the finished program is handed to `library.quarvel_encryption`, which has
        `protector` write CV_<STEM>.CPF beside it.
    ui_config_name : str
        Diagnostic level of the first diameter: "full" writes every diagnostic file, any other
        text acts as "limited" (the HTML arc report in arc mode only).

    Returns
    -------
    None
        The products are the program file, its encrypted form on request, and the first
        diameter's diagnostic files.

    Raises
    ------
    TypeError
        A `dia_max`, `dia_min`, `dia_step` or `dia_fix`, or in arc mode a
        `fit_arcs_choice_accuracy`, that is no number (naming the parameter), before any block
        is made.
    ValueError
        Before any block is made: one of those values not finite, a step of 0 or below, an
        empty range, more than 100 diameters, a step too small for distinct four-decimal
        labels, a diameter whose label reads 0.0000, a diameter or compensated wheel radius of
        0 or below, a diameter or compensated diameter of 1e11 or more, an arc-mode accuracy
        factor of 0 or below or above 1000, a `head_content` or `version` text without a UTF-8
        form, a file of the run (see `_written_files`) whose name or path the file system of
        `save_path` cannot hold. The road checks of `lobetrace` on
        the largest diameter (a drawing that is no closed contour about the origin, a wheel too
        large for a concave stretch, ...), before anything is written.
    FileNotFoundError, OSError, ezdxf.DXFStructureError
        A missing drawing, a name that is not a regular file (a FIFO, a device, a folder) or a
        file over 1,280,000,000 bytes, or a drawing cut short or malformed, unwrapped as
        `library.function.load_dxf_curve` raises them. A `dxf_path` holding a NUL byte is a
        ValueError naming the argument, before anything is read or written.
    RuntimeError
        "Error in 'wheelpass - write file': \\n <reason>" for a failed block (arc fit, arc
        reports) or a failed write of the program (the previous program stays as it was);
        "Error in 'wheelpass - Quarvel Encryption': \\n <reason>" when the encryption fails or
        finds no `protector` (the program stays, unencrypted).
    ImportError
        The encryption bridge or one of its three functions is missing (encryption asked for).
    """

def _written_files(
    dxf_path: str | PathLike[str],
    save_path: str | PathLike[str],
    dia_max: float,
    fit_arc_choice_index: object,
    quarvel_encryption: object,
    ui_config_name: str,
) -> list[str]:
    """The files a `wheelpass` call with these values writes, checked against the file system.

    The program save_path + "/CV_<STEM>.SPF", its encrypted copy CV_<STEM>.CPF where
    `quarvel_encryption` is true, and the diagnostic files of the first diameter `dia_max` at
    the level `ui_config_name` in the mode `fit_arc_choice_index`. `wheelpass` makes the same
    check with its range, before any block; a host (the main job) may make it first, before it
    makes the output folder.

    Parameters
    ----------
    dxf_path : str or path
        The cam drawing; its stem names the program.
    save_path : str or path
        The output folder; it need not exist yet (the limits are those of the nearest folder
        that does).
    dia_max : float or int
        The largest wheel diameter, whose four-decimal label names the diagnostic files.
    fit_arc_choice_index : object
        0 (compared by value) for points mode, anything else for arc mode.
    quarvel_encryption : object
        When true, the encrypted copy is listed too.
    ui_config_name : str
        "full" lists every diagnostic file of the mode, any other text the arc report only.

    Returns
    -------
    list of str
        The paths, save_path + "/" + name, program first.

    Raises
    ------
    TypeError
        A `dia_max` that is no number.
    ValueError
        A `dia_max` that is not finite, or a file whose name is longer than the file system of
        `save_path` takes (NAME_MAX; a long drawing name), whose path there is longer than it
        takes (PATH_MAX; a deep output folder; the temporary file every write makes beside its
        target counts too), or a folder name in the path of `save_path` longer than NAME_MAX.
        The message names the file and the limit. Where os.pathconf does not answer, the limits
        are 255 and 4096 bytes.
    """
