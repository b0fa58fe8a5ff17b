"""The NC block of one grinding-wheel diameter.

`lobetrace` runs the contour road of one wheel on a cam drawing (read, order, resample, offset
by the wheel radius, smooth, resample, the +X crossing, polar order) and writes the block that
`library.wheelpass` puts into the main program: points mode (an X and C move per point) or arc
mode (fitted arcs and lines under TRANSMIT). The contour operations are those of
`library.function`, looked up as `libs.<name>` at each call; the two HTML reports are
`plot_coordinates` and `plot_arcs_html` of `library.scopeview`.

Lengths are in drawing units (the DXF file's; millimetres on the machine), angles in degrees.
Every parameter can be given by position or by keyword; a wrong number of arguments or an
unknown keyword is a plain TypeError.
"""

from os import PathLike

def lobetrace(
    dxf_path: str | PathLike[str],
    save_path: str | PathLike[str],
    segment_length: float,
    points_num: int,
    wheel_dia: float,
    wheel_dia_fix: float,
    fit_arc_choice_index: object = 0,
    fit_arcs_choice_accuracy: float = 1,
    g_code_reverse: object = 0,
    if_plot: object = False,
    ui_config_name: str = "limited",
) -> tuple[str, int]:
    """Makes the NC block of the wheel `wheel_dia` for the cam drawn in `dxf_path`.

    The wheel-centre path is the drawn contour offset outwards by
    (`wheel_dia` + `wheel_dia_fix`) / 2, closed, ordered clockwise from its crossing with the +X
    axis. Points mode writes one "X=<radius difference from the first point>
    C=DC(<polar angle>)" move per point between COMPCAD and COMPOF. Arc mode fits arcs within
    0.0001 * `fit_arcs_choice_accuracy` of the path and writes them, with straight runs, as X/Y
    moves under TRANSMIT; each arc gets the code of its own direction of travel, G02 clockwise
    and G03 counter-clockwise, swapped when `g_code_reverse` is not 0. Both forms are relative
    to where the wheel stands when the block starts (the path's first point): the X and C axes
    are moved to the start position before the program is called.

    With `if_plot` equal to True the diagnostic files of this diameter are written into
    `save_path`: at level "full" the point DXFs, the point listing and the comparison report;
    in arc mode the HTML arc report, with the arc DXF and information text at "full".

    In points mode the controller moves X and C linearly from one point to the next; where those
    moves cut more than 0.5 um into the cam between two points, one printed note gives the depth
    and the smallest `points_num` that keeps them within it. The block is written as it is.

    Before anything is made or written the drawing is checked: it must hold exactly one closed
    contour (one gap no wider than the straight pieces beside it is bridged) that encloses the
    origin, the rotation axis, with every ray from the origin meeting it once, and the wheel
    must fit every concave stretch within 0.5 um.

    Parameters
    ----------
    dxf_path : str or path
        The cam contour drawing (DXF).
    save_path : str or path
        Output folder of the diagnostic files (each path is save_path + "/" + a file name).
    segment_length : float
        Sampling step along the drawing's entities, in drawing units; also the gap up to which
        drawn pieces count as joined.
    points_num : int
        Number of path points in points mode; arc mode uses 3600.
    wheel_dia : float
        Wheel diameter of this block, in millimetres; it names the block label DIA_<d>
        (four decimals, "." made "_").
    wheel_dia_fix : float
        Wheel diameter compensation in millimetres, added to `wheel_dia` for the offset.
    fit_arc_choice_index : object, default 0
        0 (compared by value: 0, 0.0, False) selects points mode; anything else arc mode.
    fit_arcs_choice_accuracy : float, default 1
        Arc-mode tolerance factor: arcs keep within 0.0001 * this value drawing units; in arc
        mode greater than 0 and at most 1000 (0.1 mm). Points mode does not use it.
    g_code_reverse : object, default 0
        0 (compared by value) writes clockwise arcs as G02 and counter-clockwise arcs as G03;
        any other value swaps the two codes.
    if_plot : object, default False
        Equal to True (True, 1, 1.0) writes the point diagnostics of this diameter; in arc
        mode any true value writes the arc reports.
    ui_config_name : str, default "limited"
        Diagnostic level: "full" writes every diagnostic file, any other text acts as
        "limited".

    Returns
    -------
    tuple of (str, int)
        The block text (from its "DIA_<d>:" label to "RET", indented, starting with a line
        feed) and its number of motion lines.

    Raises
    ------
    TypeError
        In arc mode, a `fit_arcs_choice_accuracy` that is no number, before the drawing is read.
    ValueError
        In arc mode, a `fit_arcs_choice_accuracy` that is not finite, 0 or below or above 1000,
        before the drawing is read, in the words `library.wheelpass` uses. The drawing or the
        wheel refused by the road checks, saying what is wrong, where, and
        what would be accepted: no contour entities, an ARC or CIRCLE of radius 0 or below,
        fewer than three distinct points, entities besides the contour, branching pieces, an
        open gap, a contour that does not enclose the origin or folds back about it, more
        samples than the road takes or too few for its smoothing spline (with the contour's
        length and the count), a wheel too large for a concave stretch or an inward corner
        (with the largest diameter that fits).
    FileNotFoundError, OSError, ezdxf.DXFStructureError
        A missing drawing, a name that is not a regular file (a FIFO, a device, a folder) or a
        file over 1,280,000,000 bytes, or a drawing cut short or malformed, unwrapped as
        `library.function.load_dxf_curve` raises them. A `dxf_path` holding a NUL byte is a
        ValueError naming the argument, before anything is read or written.
    RuntimeError
        "Error in '<operation>': \\n <reason>" from an operation of the contour road, as
        `library.function` raises it; "Error in 'wheelpass - write file': \\n <reason>" for a
        failure while the block is made (the arc fit, the arc reports).
    """
