"""The results import: reads a results file, picks a mode or step and a displacement field,
finds the outer surface and writes the before/after pair. main_results(options) returns the exit
status."""

import sys

from ..model import PROG, failure


def main_results(options):
    """Runs the results command line of the parsed options; returns the exit status."""
    from .data import ResultsError
    try:
        return run(options)
    except ResultsError as error:
        return failure(error)
    except MemoryError:
        sys.stderr.write(f"{PROG}: {options['results']}: not enough memory to read it\n")
        return 1


def protect_inputs(options):
    """Raises ResultsError when an output, or the settings file, is the results file."""
    from ..inputs import check_outputs
    from ..model import ImportFailure
    from .data import ResultsError
    outputs = options.get("outputs", []) + ([options["settings"]] if options["settings"] else [])
    try:
        check_outputs([options["results"]], outputs)
    except ImportFailure as error:
        raise ResultsError(str(error)) from None


def run(options):
    from . import pair as results_pair
    from .files import read_results
    from .select import choose, listing, title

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

