"""The results import: reads a results file, picks a mode or step and a displacement field,
finds the outer surface and writes the before/after pair. main_results(options) returns the exit
status."""

import sys

from ..model import PROG, failure


def main_results(options, fast_writer=None):
    """Runs the results command line of the parsed options; returns the exit status.
    fast_writer: the fast reader's program, whose writer writes the pair's text."""
    from .data import ResultsError
    try:
        return run(options, fast_writer)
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
    if options.get("colour") and len(options.get("outputs", [])) == 2:
        from .colour import companion_path
        outputs.append(companion_path(options["outputs"][1]))
    several = options.get("modes") or options.get("increments") or options.get("steps")
    if several and len(options.get("outputs", [])) == 2:
        from .states import states_path
        outputs.append(states_path(options["outputs"][1]))
    try:
        check_outputs([options["results"]], outputs)
    except ImportFailure as error:
        raise ResultsError(str(error)) from None


def run(options, fast_writer=None):
    from . import pair as results_pair
    from ..framing import check_names
    from .data import ResultsError
    from .files import read_results
    from .select import choose, listing, title

    try:
        # The results file must survive the conversion as an input file does.
        protect_inputs(options)
        if options["settings"]:
            try:
                check_names(options["settings"], options["outputs"])
            except ValueError as error:
                raise ResultsError(str(error))
        status(f"reading {options['results']}")
        results = read_results(options["results"])
        if options["list"]:
            status()
            for line in listing(results):
                print(line)
            return 0
        if options.get("modes") or options.get("increments") or options.get("steps"):
            from .states import run_states
            written, notes = run_states(options, results, status, fast_writer)
            status()
            for line in written:
                print(line)
            for line in notes:
                sys.stderr.write(f"{PROG}: {line}\n")
            return 0
        step, field = choose(results, options["mode"], options["step"], options["field"],
                             options["increment"], still=bool(options["colour"]))
        status(f"finding the outer surface of {len(results.points)} nodes")
        pair = results_pair.make_pair(results, step, field)
        colouring = None
        if options["colour"]:
            from .colour import colouring as colour_of
            colouring = colour_of(results, step, pair.surface, options["colour"],
                                  options["unit"], options["colour_range"], options["outputs"][1])
        motion = motion_choice(results, step, options["motion"])
        status(f"writing {len(pair.counts)} faces")
        results_pair.write(pair, options["outputs"], options["settings"], colouring,
                           motion[:2] if motion and motion[0] else None, fast_writer)
    finally:
        status()
    written, notes = results_pair.summary(pair, options["outputs"], options["settings"],
                                          colouring)
    notes = field_warnings(results, step, field, options) + notes
    if motion and not motion[0] and options["settings"]:
        notes.append(motion[2])
    for line in written:
        print(line)
    for line in notes:
        sys.stderr.write(f"{PROG}: {line}\n")
    if pair.largest == 0 and field is not None:
        sys.stderr.write(f"{PROG}: warning: the displacement of {title(step)} is zero everywhere;"
                         " --list shows the other steps\n")
    return 0


def motion_choice(results, step, wanted):
    """(word, why, note): the motion --motion asks for and why, for the settings; (None, None,
    note) where the file does not say and nothing was asked, note saying so; None where the
    file says and nothing was asked."""
    from .select import title
    told = step.kind in ("static", "mode", "buckling") or step.procedure is not None
    if wanted is None:
        if told:
            return None
        return (None, None, f"{results.path} does not say whether {title(step)} is static, so"
                            " the model swings to both sides; --motion static ramps it from"
                            " the rest shape and back instead")
    if not told:
        return (wanted, f"chosen by --motion: {results.path} does not say what kind of step"
                        " it is", None)
    own = step.procedure or {"mode": "frequency", "buckling": "buckling"}.get(step.kind, step.kind)
    return (wanted, f"chosen by --motion over the file's own kind of step ({own})", None)


def field_warnings(results, step, field, options):
    """A vector field chosen to move the model that is not a displacement."""
    from .data import DISPLACEMENT_NAMES
    if field is None or field.name.casefold() in DISPLACEMENT_NAMES:
        return []
    return [f"warning: {field.name} is not a displacement, yet it moves the model as one;"
            f" to colour the model by it instead, type --colour {field.name}"
            f" (with --field naming a displacement, or none)"]


def status(text=""):
    """Shows the stage of a long import on a terminal's status line; no text clears it."""
    if sys.stderr.isatty():
        sys.stderr.write(f"\r\033[K{PROG}: {text}" if text else "\r\033[K")
        sys.stderr.flush()

