"""The main job, as the host application runs it: one encrypted main program for a range of
wheel diameters from a cam drawing.

    python examples/main_job.py [drawing.dxf] [output folder] [options]

A stand-in for the host: it calls library.wheelpass with the fifteen values the host passes,
with encryption asked for, then says where the program, its encrypted form and the diagnostic
files are. Without arguments it uses the bundled sample_cam.dxf (a tangent-arc cam), the folder
main_job_output, wheels 300 to 250 in steps of 10, arc mode, arcs within 0.0001 and every
diagnostic file of the first wheel; `--help` lists the options. protector encrypts with the key
values it was built with (the demonstration key unless an installation put in its own, see
README), or those of the PROTECTOR_* environment variables. A drawing the road refuses ends the
run with one error line (exit status 1) and leaves no output folder the run made. A diameter that
takes long says so while it runs; SIGTERM ends the run as Ctrl-C does, leaving no temporary file.
"""
import argparse
import math
import os
import re
import signal
import time
from decimal import Decimal
from importlib.metadata import PackageNotFoundError, version

HERE = os.path.dirname(os.path.abspath(__file__))
# The limits of library.wheelpass, checked here too so that a value it would refuse is a usage
# error before anything is written.
MAX_DIAMETERS = 100  # what one main program holds
MAX_ACCURACY = 1000  # arcs within 0.0001 x 1000 = 0.1 mm of the wheel-centre path at most
DIAMETER_LIMIT = 1e11  # larger diameters are not written exactly with four decimals
SEGMENT_LENGTH = 0.01  # the road's sampling step, which the host does not offer to change
# A diameter whose work passes this many seconds gets a line saying so, then one more every
# PROGRESS_EVERY seconds: a wheel of metres takes the road many seconds.
PROGRESS_AFTER = 5.0
PROGRESS_EVERY = 30.0
# The temporary files the package's writers and protector put beside a file they replace
# (.~cg, six or eight random characters, .tmp).
TEMPORARY_FILE = re.compile(r"\.~cg[A-Za-z0-9_]{6,8}\.tmp")


def positive_number(text):
    """A finite number greater than 0, as argparse's type of an option."""
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not math.isfinite(value) or value <= 0:
        raise argparse.ArgumentTypeError(f"must be a finite number greater than 0, got {text!r}")
    return value


def diameter(text):
    """A wheel diameter: a finite number greater than 0 and below DIAMETER_LIMIT."""
    value = positive_number(text)
    if value >= DIAMETER_LIMIT:
        raise argparse.ArgumentTypeError(f"must be less than {DIAMETER_LIMIT:.0f}, got {text!r}")
    return value


def accuracy_factor(text):
    """The arc accuracy factor: a finite number greater than 0 and at most MAX_ACCURACY."""
    value = positive_number(text)
    if value > MAX_ACCURACY:
        raise argparse.ArgumentTypeError(
            f"must be at most {MAX_ACCURACY} (arcs within {0.0001 * MAX_ACCURACY:g} mm), got {text!r}")
    return value


def parser():
    p = argparse.ArgumentParser(
        prog="main_job.py",
        description="Generate the encrypted main program of a cam drawing for a range of wheel diameters.",
        formatter_class=argparse.ArgumentDefaultsHelpFormatter,
    )
    p.add_argument("drawing", nargs="?", default=os.path.join(HERE, "sample_cam.dxf"), help="the cam drawing (DXF)")
    p.add_argument("output", nargs="?", default="main_job_output", help="output folder (created when missing)")
    p.add_argument("--dia-max", type=diameter, default=300.0, metavar="MM",
                   help="largest wheel diameter, the first block")
    p.add_argument("--dia-min", type=diameter, default=250.0, metavar="MM", help="smallest wheel diameter")
    p.add_argument("--dia-step", type=positive_number, default=10.0, metavar="MM",
                   help="step between two diameters; a wheel between two labels runs the block of the next "
                        "smaller label, so the step bounds the error: see the README")
    p.add_argument("--mode", choices=("arc", "points"), default="arc",
                   help="arc: fitted arcs and lines under TRANSMIT; points: an X and C move per point")
    p.add_argument("--accuracy", type=accuracy_factor, default=1, metavar="FACTOR",
                   help=f"arc mode: arcs keep within 0.0001 x FACTOR mm of the wheel-centre path; "
                        f"FACTOR at most {MAX_ACCURACY}")
    p.add_argument("--report", choices=("full", "limited"), default="full",
                   help="diagnostic files of the first wheel: full writes all, limited the HTML arc report only")
    return p


def program_name(drawing):
    """The main program's file name, as library.wheelpass makes it from the drawing's name."""
    stem = os.path.splitext(os.path.basename(drawing))[0]
    return ("CV_" + stem).replace(".", "_").upper() + ".SPF"


def range_problem(args, steps):
    """What makes the diameters of the range unusable (labels that are not their own), or None."""
    labels = {}
    for i in range(steps + 1):
        dia = args.dia_max - args.dia_step * i  # as library.wheelpass computes them
        label = format(dia, ".4f")
        if float(label) == 0:
            return f"the wheel diameter {dia:.15g} is written {label} with four decimals: at least 0.0001 is needed"
        if label in labels:
            return (f"the wheel diameters {labels[label]:.15g} and {dia:.15g} are both written {label}: "
                    f"--dia-step {args.dia_step:.15g} is too small for diameters written with four decimals")
        labels[label] = dia
    return None


def output_problem(output):
    """What keeps the run from writing into the folder `output` (made when missing), or None."""
    if output == "":
        return "the output folder is an empty name"
    folder = os.path.abspath(output)
    if os.path.lexists(folder) and not os.path.isdir(folder):
        return f"the output folder {output} is a file"
    existing = folder
    while not os.path.lexists(existing):
        existing = os.path.dirname(existing)
    if not os.path.isdir(existing):
        return f"the output folder {output} lies under {existing}, which is a file"
    if not os.access(existing, os.W_OK | os.X_OK):
        return f"the output folder {output} cannot be written: no permission in {existing}"
    return None


def not_a_file_problem(drawing):
    """What the road's reader says of a name that is no regular file (a folder, a FIFO), in its
    own words; it refuses such a name at once, before it opens anything that could wait."""
    from library.function import load_dxf_curve

    try:
        load_dxf_curve(drawing)
    except (OSError, ValueError) as error:
        return str(error)
    return None  # it has become a regular file since


def drawing_problem(drawing):
    """What keeps the run from reading the drawing or encrypting its program, or None."""
    if not os.path.exists(drawing):
        return f"no drawing at {drawing}"
    if not os.path.isfile(drawing):
        problem = not_a_file_problem(drawing)
        if problem:
            return problem
    if not os.access(drawing, os.R_OK):
        return f"the drawing {drawing} cannot be read"
    name = program_name(drawing)
    # protector splits its list of files at "," and ";".
    if "," in name or ";" in name:
        return (f"the drawing {os.path.basename(drawing)} gives the program name {name}, "
                "which protector cannot encrypt (no ',' or ';')")
    return None


def readable_count(count):
    """A count as a refusal shows it: its digits, or where it has more than 15 (a step of 1e-300
    gives 302) "about " and the count to one significant digit, as library.wheelpass shows it."""
    digits = str(count)
    return digits if len(digits) <= 15 else f"about {Decimal(count):.0e}"


def files_problem(args):
    """What keeps a file of the run (the program, its encrypted copy, the first wheel's diagnostic
    files) from the output folder's file system (a name or a path too long), as library.wheelpass
    checks it before any work, or None."""
    from library.wheelpass import _written_files

    try:
        _written_files(args.drawing, os.path.abspath(args.output), args.dia_max, 1 if args.mode == "arc" else 0, True,
                      args.report)
    except ValueError as e:
        return str(e)
    return None


def diameter_steps(args):
    """The steps from --dia-max down to --dia-min, counted in decimal arithmetic from the values'
    texts and truncated, as library.wheelpass counts them (300 to 299.3 by 0.1 is 7 steps)."""
    return int((Decimal(str(args.dia_max)) - Decimal(str(args.dia_min))) / Decimal(str(args.dia_step)))


def parse(argv=None):
    """The options, every value checked before anything is written."""
    p = parser()
    args = p.parse_args(argv)
    if args.dia_min > args.dia_max:
        p.error(f"--dia-min {args.dia_min:.15g} lies above --dia-max {args.dia_max:.15g}")
    steps = diameter_steps(args)
    if steps + 1 > MAX_DIAMETERS:
        p.error(f"{readable_count(steps + 1)} wheel diameters from --dia-max, --dia-min and --dia-step; "
                f"a main program holds at most {MAX_DIAMETERS}")
    for problem in (range_problem(args, steps), drawing_problem(args.drawing), output_problem(args.output)):
        if problem:
            p.error(problem)
    problem = files_problem(args)
    if problem:
        p.error(problem)
    return args


def last_diameter(args):
    """The last, smallest diameter written: dia_min where the steps end on it, else the last step
    above it (the diameter computed from the steps, as library.wheelpass does)."""
    return args.dia_max - args.dia_step * diameter_steps(args)


def head_content(args):
    """The comment at the head of the program: the drawing and the diameters written."""
    return (f"Cam: {os.path.basename(args.drawing)}\n"
            f"Wheels {args.dia_max:.15g} to {last_diameter(args):.15g} in steps of {args.dia_step:.15g}")


def folders_to_make(folder):
    """The folders that making `folder` creates, deepest first."""
    missing = []
    while not os.path.lexists(folder):
        missing.append(folder)
        folder = os.path.dirname(folder)
    return missing


def remove_empty(folders):
    """Removes the folders, deepest first, as long as they are empty (a run that wrote nothing)."""
    for folder in folders:
        try:
            os.rmdir(folder)
        except OSError:
            return


def main_job_advice(text):
    """A refusal's advice as the main job's caller can follow it: the road advises another
    segment_length, which the main job keeps at SEGMENT_LENGTH; a wheel-centre path too long for
    it wants a smaller wheel, the rest no advice."""
    text, changed = re.subn(r"(;| or) choose a (larger|smaller) segment_length$", "", text)
    if changed and "samples along the wheel-centre path" in text:
        text += "; choose a smaller --dia-max"
    return text


def refusal_text(error):
    """The message of a refusal of the drawing or the values, as one line, or None for a fault.
    Refusals are the ValueErrors and TypeErrors of the road's checks, also where an operation of
    the road wrapped one ("Error in '<operation>': ..." with the refusal as its context), and
    the reader's own errors for a file that is no readable drawing: ezdxf's DXFStructureError,
    and an OSError without a system error number (ezdxf's "is not a DXF file" for an empty or a
    text file). A system's OSError (with its number) is a fault."""
    unwrapped = error
    while (isinstance(unwrapped, RuntimeError) and str(unwrapped).startswith("Error in '")
           and unwrapped.__cause__ is None and unwrapped.__context__ is not None):
        unwrapped = unwrapped.__context__
    import ezdxf

    refused = isinstance(unwrapped, (ValueError, TypeError, ezdxf.DXFStructureError))
    # Only the reader's own: the road passes its errors on unwrapped.
    read = unwrapped is error and isinstance(error, OSError) and error.errno is None
    if not (refused or read):
        return None
    return main_job_advice(" ".join(line.strip() for line in str(unwrapped).splitlines() if line.strip()))


def reporting_progress(lobetrace, count):
    """library.wheelpass's call of one diameter (its module's `lobetrace`, looked up as the road
    runs) wrapped so that a diameter whose work passes PROGRESS_AFTER seconds says so, and again
    every PROGRESS_EVERY seconds. A timer signal prints the line: the road's long native loops
    let signal handlers run, as they let Ctrl-C through."""
    begun = [0]

    def one_diameter(*args, **kwargs):
        begun[0] += 1
        line = f"wheel {format(args[4], '.4f')} ({begun[0]} of {count}): working"  # labelled as its block
        started = time.monotonic()

        def say(signum, frame):
            try:
                print(f"{line}, {time.monotonic() - started:.0f} s so far", flush=True)
            except (OSError, ValueError, RuntimeError):
                pass  # a closed or busy standard output does not end the run

        previous = signal.signal(signal.SIGALRM, say)
        signal.siginterrupt(signal.SIGALRM, False)  # a system call it meets goes on
        signal.setitimer(signal.ITIMER_REAL, PROGRESS_AFTER, PROGRESS_EVERY)
        try:
            return lobetrace(*args, **kwargs)
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
            signal.signal(signal.SIGALRM, previous)

    return one_diameter


def run_wheelpass(args, out):
    """library.wheelpass with the fifteen values the host passes, encryption asked for."""
    import library.wheelpass as road
    from library.wheelpass import wheelpass

    try:
        software_version = version("camgrind-library")
    except PackageNotFoundError:
        software_version = "unknown"
    own = road.lobetrace
    road.lobetrace = reporting_progress(own, diameter_steps(args) + 1)
    try:
        wheelpass(
            args.dia_max,  # the largest wheel, the first block
            args.dia_min,
            0.0,  # dia_fix: wheel diameter compensation
            args.dia_step,
            args.drawing,  # dxf_path
            out,  # save_path
            SEGMENT_LENGTH,  # segment_length
            3600,  # points_num (points mode only)
            head_content(args),
            software_version,  # version
            1 if args.mode == "arc" else 0,  # fit_arc_choice_index
            args.accuracy,  # fit_arcs_choice_accuracy: arcs within 0.0001 times it
            0,  # g_code_reverse: G02 clockwise, G03 counter-clockwise
            True,  # quarvel_encryption
            args.report,  # ui_config_name
        )
    finally:
        road.lobetrace = own


def print_written(drawing, out, started):
    """Where the program, its encrypted form and the diagnostic files are."""
    program = os.path.join(out, program_name(drawing))
    encrypted = os.path.splitext(program)[0] + ".CPF"
    # The diagnostic files are the other files this run wrote (file times are a little coarse).
    diagnostics = sorted(
        name for name in os.listdir(out)
        if name not in (os.path.basename(program), os.path.basename(encrypted))
        and os.path.getmtime(os.path.join(out, name)) >= started - 2
    )
    print(f"main program:      {program}")
    print(f"encrypted program: {encrypted}")
    if not diagnostics:
        print("diagnostic files of the first wheel: none")
        return
    print(f"diagnostic files of the first wheel, in {out}:")
    for name in diagnostics:
        print(f"  {name}")


def temporary_files(folder):
    """The names of the writers' temporary files in `folder`."""
    try:
        return {name for name in os.listdir(folder) if TEMPORARY_FILE.fullmatch(name)}
    except OSError:
        return set()


def remove_temporary_files(folder, earlier):
    """Removes the writers' temporary files in `folder` that were not there before the run:
    protector, ended by the stop while it wrote, leaves its own (the package's writers remove
    theirs as the stop unwinds them)."""
    for name in temporary_files(folder) - earlier:
        try:
            os.remove(os.path.join(folder, name))
        except OSError:
            pass


def stop_on_sigterm():
    """Makes SIGTERM end the run as Ctrl-C does, so that what the run was writing is removed on
    the way out. Returns a list that gets the signal once it came, and the handler before."""
    stopped = []

    def stop(signum, frame):
        stopped.append(signum)
        raise KeyboardInterrupt

    return stopped, signal.signal(signal.SIGTERM, stop)


def end_by_signal(signum):
    """Ends the process by the signal, as it would have ended without the handler."""
    signal.signal(signum, signal.SIG_DFL)
    os.kill(os.getpid(), signum)
    raise SystemExit(128 + signum)


def main(argv=None):
    args = parse(argv)
    out = os.path.abspath(args.output)
    stopped, before = stop_on_sigterm()
    # The road writes its diagnostic files into the folder, so it is made first; a run that
    # writes nothing (a refused drawing) leaves none of the folders it made.
    made = folders_to_make(out)
    os.makedirs(out, exist_ok=True)
    earlier = temporary_files(out)
    started = time.time()
    try:
        run_wheelpass(args, out)
    except KeyboardInterrupt:
        remove_temporary_files(out, earlier)
        if not stopped:
            raise
    except Exception as error:
        refusal = refusal_text(error)
        if refusal is None:
            raise
        parser().exit(1, f"main_job.py: error: {refusal}\n")
    finally:
        remove_empty(made)
        signal.signal(signal.SIGTERM, before)
    if stopped:
        end_by_signal(stopped[0])
    print_written(args.drawing, out, started)


if __name__ == "__main__":
    main()
