"""The command line of quilmar_import: one table of options that the parser, the help texts and
the checks read, and the choice between a drawing or mesh conversion and a results import.

main(argv) returns the exit status and is the only place that prints; run() is the program."""

import argparse
import math
import os
import re
import signal
import sys

from . import registry
from .model import PROG, UsageError

DRAWING, RESULTS = "drawing", "results"

# The forms of the command line, each shown once in the usage of the help that covers it.
FORMS = {
    DRAWING: ["[OPTION]... IN OUT.dxf",
              "[OPTION]... --pair BEFORE AFTER OUTBEFORE.dxf OUTAFTER.dxf"],
    RESULTS: ["[--mode N | --step N] [--field NAME] [--settings FILE]\n"
              "                      RESULTS BEFORE.dxf AFTER.dxf",
              "--list RESULTS"],
}


class Option:
    """One option: its names, the metavar of its value (None for a switch), what a missing value
    is called, and its help per command line it belongs to (lines already wrapped)."""

    def __init__(self, names, metavar=None, wanted=None, help=None, dest=None, repeat=False,
                 number=False, nargs=None, words=None):
        self.names, self.metavar, self.wanted = names, metavar, wanted
        self.help, self.repeat, self.number = help, repeat, number
        self.nargs, self.words = nargs, words  # values taken; the only values allowed
        self.dest = (dest or names[-1].lstrip("-")).replace("-", "_")

    def label(self):
        return ", ".join(self.names) + (f" {self.metavar}" if self.metavar else "")


OPTIONS = [
    Option(["--list"], help={RESULTS: [
        "print the steps or modes (number, kind, frequency or time) and the vector",
        "fields of each, one line each, and exit."]}),
    Option(["--mode"], "N", "a value", number=True, help={RESULTS: [
        "the mode shape N (as the solver numbers it; with --step, of that step).",
        "all: every mode, as --modes all."]}),
    Option(["--modes"], "A-B|all", "a range", help={RESULTS: [
        "modes A to B (or all) of one step, one after another: the pair holds the",
        "first, a file beside AFTER.dxf (.states) every one, which the settings",
        "name; the viewer swings each for one cycle, then the next."]}),
    Option(["--step"], "N", "a value", number=True, help={RESULTS: [
        "step N as the solver numbers it (time steps count from 1); its last",
        "increment, or the first mode of a frequency or buckling step. N.K is",
        "increment K of step N."]}),
    Option(["--increment"], "K", "a value", number=True, help={RESULTS: [
        "increment K of the step (as --list shows them) instead of its last."]}),
    Option(["--increments"], "A-B|all", "a range", help={RESULTS: [
        "increments A to B (or all) of the step --step names, in order: a history",
        "in the states file, as for --modes; the viewer plays it through once a",
        "cycle, the shapes interpolated between neighbouring increments."]}),
    Option(["--steps"], "A-B|all", "a range", help={RESULTS: [
        "steps A to B (or all) of a time series (XDMF, Exodus II, ...), in order,",
        "as a history, as for --increments."]}),
    Option(["--state-seconds"], "SECONDS", "a number of seconds", help={RESULTS: [
        "with --increments or --steps: the settings play the history at SECONDS",
        "from one state to the next and capture one pass (default: one pass a",
        "cycle, a quarter of a second per state, at least two seconds)."]}),
    Option(["--field"], "NAME", "a value", help={RESULTS: [
        "the vector field to use (default: the first displacement field: DISP, U,",
        "displacement, ...)."]}),
    Option(["--colour"], "FIELD[:C]", "a field name", help={RESULTS: [
        "colour the faces by a nodal field of the same step and increment: its",
        "component C by name, for a tensor mises (the default), tresca,",
        "max_principal, mid_principal or min_principal, for a vector magnitude (the",
        "default). The values go to a file beside AFTER.dxf (.values), which the",
        "settings name; a step without a displacement is shown standing still. With",
        "several states, each state's own values, one file for all of them."]}),
    Option(["--unit"], "TEXT", "a value", help={RESULTS: [
        "the unit of the colour's quantity, for its colour bar (files carry none)."]}),
    Option(["--colour-range"], "LO HI", "two numbers", nargs=2, help={RESULTS: [
        "a fixed range for the colour bar; values beyond it take its end colours."]}),
    Option(["--motion"], "static|swing", "static or swing", words=("static", "swing"), help={
        RESULTS: ["static: from the rest shape to the deformed one and back; swing: to both",
                  "sides, as a mode shape. Decides where the file does not say what kind",
                  "of step it is (VTU, Gmsh, ...); over the file's kind it is noted."]}),
    Option(["--layer"], "NAME", "a layer name", repeat=True, dest="layers", help={DRAWING: [
        "take only faces on layer NAME (repeatable; names compare without regard to",
        "case). A face inside a block that lies on layer 0 counts as on the layer of",
        "its INSERT, as CAD programs show it; a face on any other layer keeps its own."]}),
    Option(["--pair"], help={DRAWING: [
        "convert BEFORE and AFTER, and write them only when both hold the same number",
        "of faces with the same corner counts in the same order."]}),
    Option(["--settings"], "FILE", "a file name", help={
        DRAWING: ["also write a settings file for quilmar that shows the whole model turning",
                  "about its centre, with the displacements amplified to be seen."],
        RESULTS: ["also write a settings file that frames the model and amplifies the",
                  "displacement so that it shows."]}),
    Option(["--recentre"], help={DRAWING: [
        "write the models shifted so that the centre of the (first) model's box lies",
        "near the origin, which the viewer needs for models far from it."]}),
    Option(["--library"], help={DRAWING: [
        "read DXF files with the DXF library even where the fast reader could."]}),
    Option(["-h", "--help"], help={DRAWING: ["show this text and exit."],
                                   RESULTS: ["show this text and exit."]}),
    Option(["--version"], help={DRAWING: ["show the version and exit."]}),
]

INTRO = {
    DRAWING: """\
RESULTS is a solver's results file (CalculiX .frd, VTU/VTK, Gmsh .msh, MED, XDMF, Exodus II):
the pair holds its outer surface at the node positions and moved by the chosen displacement.
`quilmar_import --help RESULTS` (a results file that exists) and the manual's section SOLVER
RESULTS explain these options.

IN is a DXF file of any version (ASCII or binary) or a mesh file (STL, OBJ, PLY, OFF). From DXF,
faces are taken in file order from what CAD programs show as surfaces: 3DFACE, SOLID and TRACE,
POLYFACE polylines, polygon meshes, MESH, REGION (where it is made of flat faces) and lines,
polylines, circles and arcs with a thickness (their walls), also from blocks placed by INSERT
and MINSERT. An entity that cannot be taken is skipped and named in the summary; solid-model
bodies (3DSOLID, BODY, SURFACE) are counted, as they need the CAD program's kernel to mesh. A
triangle is written with its fourth corner equal to the third; a face of more than four corners
is split into a fan of triangles.
""",
    RESULTS: """\
RESULTS is a CalculiX .frd (ASCII), a VTU/VTK, Gmsh .msh (2.2 or 4.1), MED, XDMF or Exodus II
file; the format is told by the file's content and name.
""",
}

OUTRO = {
    DRAWING: """\
The summary (faces, the model's box and centre, the largest displacement, what was left out)
goes to standard error; each written output also gets its line on standard output. On a
terminal, a long import shows its progress on standard error.
Exit status: 0 when every output was written, 1 when an input could not be converted or the
pair does not match (no output is written then), 2 for a wrong command line.
""",
    RESULTS: """\
The before file holds the node positions, the after file the positions plus the displacement at
its true size. Solid elements give their outer faces, oriented outwards; shell elements their
faces; beams and points are left out and counted. Second-order faces are split into four.
Each written output gets its line on standard output; the summary (box, centre, largest
displacement and its node, what was left out) goes to standard error.
Exit status: 0 when the pair was written (or listed), 1 when the results cannot be used, 2 for a
wrong command line.
""",
}


def help_text(mode):
    """The help of one command line: its usage forms, what it reads, its rows of OPTIONS."""
    forms = FORMS[DRAWING] + FORMS[RESULTS] if mode == DRAWING else FORMS[RESULTS]
    lines = ["usage: " + "\n       ".join(f"{PROG} {form}" for form in forms), "",
             INTRO[mode], "options:"]
    for option in OPTIONS:
        text = option.help.get(mode)
        if text:
            lines.append(f"  {option.label():<17}{text[0]}")
            lines.extend(f"{'':19}{line}" for line in text[1:])
    return "\n".join(lines) + "\n\n" + OUTRO[mode]


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        raise UsageError(message)


def _parser():
    parser = _Parser(prog=PROG, add_help=False, allow_abbrev=False, exit_on_error=False)
    for option in OPTIONS:
        if option.metavar is None:
            parser.add_argument(*option.names, dest=option.dest, action="store_true")
        else:
            parser.add_argument(*option.names, dest=option.dest, nargs=option.nargs,
                                action="append" if option.repeat else "store")
    parser.add_argument("files", nargs="*")
    return parser


def parse_command_line(argv):
    """Returns (mode, options): mode DRAWING or RESULTS, options a dict of every option's value
    and the files. Raises UsageError."""
    try:
        parsed, extra = _parser().parse_known_intermixed_args(argv)
    except argparse.ArgumentError as error:
        option = next((o for o in OPTIONS if error.argument_name in o.names), None)
        if option is not None and option.wanted and "expected" in error.message:
            raise UsageError(f"{option.names[-1]} needs {option.wanted}") from None
        raise UsageError(f"unknown option {error.argument_name}") from None
    options = vars(parsed)
    files = options.pop("files")
    mode = mode_of(options, files)
    if options["help"]:
        return mode, "help"
    unknown = [arg for arg in extra if arg.startswith("-") and arg != "-"]
    if unknown:
        raise UsageError(f"unknown option {unknown[0]}")
    for option in OPTIONS:
        if option.metavar is None:
            continue
        values = options[option.dest]
        for value in (values or []) if option.repeat else [values]:
            if value is not None and mode not in option.help:
                raise UsageError(f"unknown option {option.names[-1]}")
            if value == "":
                raise UsageError(f"{option.names[-1]} needs {option.wanted}")
        if option.words and values is not None and values not in option.words:
            raise UsageError(f"{option.names[-1]} needs {option.wanted}, not '{values}'")
        if option.nargs == 2 and values is not None:
            options[option.dest] = numbers_of(option, values)
        if option.dest == "step" and values is not None and _STEP_INCREMENT.fullmatch(values):
            if options["increment"] is not None:
                raise UsageError("--step N.K and --increment name the increment twice")
            values, options["increment"] = values.split(".")
        if option.dest == "mode" and values == "all":
            values = None
            options["mode"], options["modes"] = None, options["modes"] or "all"
        if option.number and values is not None:
            if not values.isdigit() or int(values) < 1:
                raise UsageError(f"{option.names[-1]} needs a whole number from 1 on, not"
                                 f" '{values}'")
            options[option.dest] = int(values)
    for option in OPTIONS:
        if option.metavar is None and options[option.dest] and mode not in option.help \
                and option.dest != "version":
            raise UsageError(f"unknown option {option.names[-1]}")
    ranges = [name for name in ("modes", "increments", "steps") if options.get(name) is not None]
    if len(ranges) > 1:
        raise UsageError(f"--{ranges[0]} and --{ranges[1]} each choose the states; name one")
    for name in ranges:
        from .results.states import UsageError as RangeError, parse_range
        if options["mode"] is not None or (name == "steps" and options["step"] is not None):
            raise UsageError(f"--{name} chooses the states; it takes no --mode"
                             f"{' or --step' if name == 'steps' else ''}")
        if options["increment"] is not None:
            raise UsageError(f"--{name} takes no --increment")
        try:
            options[name] = parse_range(f"--{name}", options[name])
        except RangeError as error:
            raise UsageError(str(error)) from None
    if options["state_seconds"] is not None:
        options["state_seconds"] = state_seconds(options)
    options["layers"] = options["layers"] or []
    options["files"] = files
    return mode, check_files(mode, options, files)


_STEP_INCREMENT = re.compile(r"\d+\.\d+")


def state_seconds(options):
    """The pace of --state-seconds: a finite number above 0, for a history only."""
    text = options["state_seconds"]
    try:
        seconds = float(text)
    except ValueError:
        seconds = math.nan
    if not (math.isfinite(seconds) and seconds > 0):
        raise UsageError(f"--state-seconds needs a number of seconds above 0, not '{text}'")
    if options.get("increments") is None and options.get("steps") is None:
        raise UsageError("--state-seconds paces a history (--increments or --steps); modes"
                         " swing one cycle each")
    return seconds


def numbers_of(option, values):
    """The two finite numbers of --colour-range, the lower first."""
    try:
        low, high = (float(value) for value in values)
    except ValueError:
        raise UsageError(f"{option.names[-1]} needs {option.wanted}, not"
                         f" '{' '.join(values)}'") from None
    if not (math.isfinite(low) and math.isfinite(high)) or not low < high:
        raise UsageError(f"{option.names[-1]} needs two finite numbers, the lower first, not"
                         f" '{' '.join(values)}'")
    return low, high


def mode_of(options, files):
    """RESULTS when the input holds solver results and the command line is not that of a mesh
    conversion (a results format that also holds surfaces, given IN OUT.dxf or --pair), else
    DRAWING."""
    results_options = any(options[o.dest] for o in OPTIONS
                          if set(o.help) == {RESULTS})
    drawing_shape = options["pair"] or (len(files) == 2 and not results_options)
    for path in files[:2] if options["pair"] else files[:1]:
        if not os.path.isfile(path):
            continue
        form = registry.identify(path)
        if form is None or registry.RESULTS not in form.kinds:
            continue
        if registry.MESH not in form.kinds or not drawing_shape:
            return RESULTS
    return DRAWING


def check_files(mode, options, files):
    if mode == RESULTS:
        wanted = 1 if options["list"] else 3
        if len(files) != wanted:
            shape = "RESULTS" if options["list"] else "RESULTS BEFORE.dxf AFTER.dxf"
            raise UsageError(f"expected {shape}, got {len(files)} file name(s)")
        options["results"] = files[0]
        options["outputs"] = files[1:]
    else:
        wanted = 4 if options["pair"] else 2
        if len(files) != wanted:
            shape = "BEFORE AFTER OUTBEFORE.dxf OUTAFTER.dxf" if options["pair"] else "IN OUT.dxf"
            raise UsageError(f"expected {shape}, got {len(files)} file name(s)")
        options["inputs"], options["outputs"] = files[: wanted // 2], files[wanted // 2:]
    outputs = options["outputs"]
    if len(outputs) == 2 and os.path.abspath(outputs[0]) == os.path.abspath(outputs[1]):
        raise UsageError("the two outputs must be different files")
    return options


def version():
    try:
        from ._version import VERSION
    except ImportError:
        return "(version unknown)"
    return VERSION


def main(argv, fast_reader=None):
    """Runs one command line; returns the exit status. fast_reader: the path of the fast DXF
    reader, or None to read every DXF file with the library."""
    # The version is the tool set's, whatever kind of file is named beside it.
    if "--version" in (argv[: argv.index("--")] if "--" in argv else argv):
        sys.stdout.write(f"{PROG} {version()}\n")
        return 0
    try:
        mode, options = parse_command_line(argv)
    except UsageError as error:
        return usage_failure(error)
    if options == "help":
        sys.stdout.write(help_text(mode))
        return 0
    if mode == RESULTS:
        from .results.run import main_results
        return main_results(options, fast_reader)
    from .convert import main_drawing
    return main_drawing(options, fast_reader)


def usage_failure(error):
    """Says what is wrong with the command line and where help is; returns the status 2."""
    sys.stderr.write(f"{PROG}: {error}\n")
    sys.stderr.write(f"Try '{PROG} --help' for more information.\n")
    return 2


class Stopped(BaseException):
    """A signal that ends the run; the run's clean-up happens as for an interruption."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


_received = []  # the ending signals received, first first


def _stop(number, _frame):
    _received.append(number)
    if number == signal.SIGINT:
        raise KeyboardInterrupt
    raise Stopped(number)


def run(argv=None, fast_reader=None):
    """The program: ends the process with main's status; an interruption or a signal that ends
    it removes what the run made and ends with 128 plus the signal's number."""
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, _stop)
    # A file name that is not UTF-8 is printed as the bytes it is.
    for stream in (sys.stdout, sys.stderr):
        stream.reconfigure(errors="surrogateescape")
    try:
        status = main(sys.argv[1:] if argv is None else argv, fast_reader)
    except BaseException as error:
        # A signal may also arrive inside a library's import, which reports it as its own failure.
        number = _received[0] if _received else None
        if number == signal.SIGINT or (number is None and isinstance(error, KeyboardInterrupt)):
            sys.stderr.write(f"\n{PROG}: interrupted\n")
            status = 128 + signal.SIGINT
        elif number is not None:
            sys.stderr.write(f"\n{PROG}: ended by {signal.Signals(number).name}\n")
            status = 128 + number
        elif isinstance(error, SystemExit):
            raise
        else:
            text = " ".join(str(error).split())
            sys.stderr.write(f"{PROG}: unexpected failure ({type(error).__name__}: {text});"
                             " please report it with the file\n")
            status = 1
    sys.exit(status)
