#!/usr/bin/python3
# quilmar_results: the solver results side of quilmar_import: reads a results file, picks a mode
# or step and a displacement field, finds the outer surface and writes the before/after pair.
"""Turn solver results into the before/after DXF pair that quilmar shows.

usage: quilmar_import [--mode N | --step N] [--field NAME] [--settings FILE]
                      RESULTS BEFORE.dxf AFTER.dxf
       quilmar_import --list RESULTS

RESULTS is a CalculiX .frd (ASCII), a VTU/VTK, Gmsh .msh (2.2 or 4.1), MED, XDMF or Exodus II
file; the format is told by the file's content and name.

options:
  --list           print the steps or modes (number, kind, frequency or time) and the vector
                   fields of each, one line each, and exit.
  --mode N         the mode shape N (as the solver numbers it; with --step, of that step).
  --step N         step N as the solver numbers it (time steps count from 1); its last
                   increment, or the first mode of a frequency step.
  --field NAME     the vector field to use (default: the first displacement field: DISP, U,
                   displacement, ...).
  --settings FILE  also write a settings file that frames the model and amplifies the
                   displacement so that it shows.
  -h, --help       show this text and exit.

The before file holds the node positions, the after file the positions plus the displacement at
its true size. Solid elements give their outer faces, oriented outwards; shell elements their
faces; beams and points are left out and counted. Second-order faces are split into four.
Each written output gets its line on standard output; the summary (box, centre, largest
displacement and its node, what was left out) goes to standard error.
Exit status: 0 when the pair was written (or listed), 1 when the results cannot be used, 2 for a
wrong command line.
"""

import os
import sys

from quilmar_model import PROG, UsageError, failure, usage_failure


def main_results(argv):
    """Runs the results command line; returns the exit status."""
    try:
        options = parse_command_line(argv)
    except UsageError as error:
        return usage_failure(error)
    if options is None:
        sys.stdout.write(__doc__.split("\n", 2)[2])
        return 0
    from quilmar_results_data import ResultsError
    try:
        return run(options)
    except ResultsError as error:
        return failure(error)
    except MemoryError:
        sys.stderr.write(f"{PROG}: {options['results']}: not enough memory to read it\n")
        return 1


def parse_command_line(argv):
    """Returns the options as a dict, or None when help was asked for."""
    options = {"list": False, "mode": None, "step": None, "field": None, "settings": None}
    files = []
    args = iter(argv)
    for arg in args:
        name, _, inline = arg.partition("=") if arg.startswith("--") else (arg, "", "")
        if arg in ("-h", "--help"):
            return None
        if arg == "--list":
            options["list"] = True
        elif name in ("--mode", "--step", "--field", "--settings"):
            value = inline if "=" in arg else next(args, None)
            if not value:
                raise UsageError(f"{name} needs a value")
            if name in ("--mode", "--step"):
                if not value.isdigit() or int(value) < 1:
                    raise UsageError(f"{name} needs a whole number from 1 on, not '{value}'")
                value = int(value)
            options[name[2:]] = value
        elif arg == "--":
            files.extend(args)
        elif arg.startswith("-") and arg != "-":
            raise UsageError(f"unknown option {arg}")
        else:
            files.append(arg)
    wanted = 1 if options["list"] else 3
    if len(files) != wanted:
        shape = "RESULTS" if options["list"] else "RESULTS BEFORE.dxf AFTER.dxf"
        raise UsageError(f"expected {shape}, got {len(files)} file name(s)")
    options["results"] = files[0]
    if not options["list"]:
        options["outputs"] = files[1:]
        if os.path.abspath(files[1]) == os.path.abspath(files[2]):
            raise UsageError("the two outputs must be different files")
    return options


def protect_inputs(options):
    """Raises ResultsError when an output, or the settings file, is the results file."""
    from quilmar_inputs import check_outputs
    from quilmar_model import ImportFailure
    from quilmar_results_data import ResultsError
    outputs = options.get("outputs", []) + ([options["settings"]] if options["settings"] else [])
    try:
        check_outputs([options["results"]], outputs)
    except ImportFailure as error:
        raise ResultsError(str(error)) from None


def run(options):
    import quilmar_results_pair as results_pair
    from quilmar_results_files import read_results
    from quilmar_results_select import choose, listing, title

    try:
        # The results file must survive the conversion as an input file does.
        protect_inputs(options)
        status(f"reading {options['results']}")
        results = read_results(options["results"])
        if options["list"]:
            status()
            for line in listing(results):
                print(line)
            return 0
        step, field = choose(results, options["mode"], options["step"], options["field"])
        status(f"finding the outer surface of {len(results.points)} nodes")
        pair = results_pair.make_pair(results, step, field)
        status(f"writing {len(pair.counts)} faces")
        results_pair.write(pair, options["outputs"], options["settings"])
    finally:
        status()
    written, notes = results_pair.summary(pair, options["outputs"], options["settings"])
    for line in written:
        print(line)
    for line in notes:
        sys.stderr.write(f"{PROG}: {line}\n")
    if pair.largest == 0:
        sys.stderr.write(f"{PROG}: warning: the displacement of {title(step)} is zero everywhere;"
                         " --list shows the other steps\n")
    return 0


def status(text=""):
    """Shows the stage of a long import on a terminal's status line; no text clears it."""
    if sys.stderr.isatty():
        sys.stderr.write(f"\r\033[K{PROG}: {text}" if text else "\r\033[K")
        sys.stderr.flush()


if __name__ == "__main__":
    try:
        sys.exit(main_results(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.stderr.write(f"\n{PROG}: interrupted\n")
        sys.exit(130)
