"""Several states of one result in one run: every chosen mode of a frequency or buckling step.
The pair holds the reference shape and the first state; the states file beside AFTER.dxf holds
the displacement of every face corner of every state, which the settings name.

The states file is a short text head, then the numbers:
    quilmar states 1
    faces F
    states S
    state KIND VALUE TITLE     (S lines, in playing order; KIND mode, buckling, time or
                                increment; VALUE the frequency, load factor or time, or nan;
                                TITLE the rest of the line, the state's title)
    data float32le
followed by S * F * 4 * 3 little-endian 32-bit floats: for each state, each face, each of its
four corners, the displacement x, y, z (a triangle's fourth corner repeats its third).
"""

import math
import os
import re

import numpy as np

from .. import output
from .data import ResultsError
from .select import MODAL, _field, title

HEADER = "quilmar states 1"
_RANGE = re.compile(r"(\d+)(?:-(\d+))?")


class UsageError(Exception):
    """A range on the command line that is no range."""


def parse_range(option, text):
    """'all' -> (1, None); 'A' -> (A, A); 'A-B' -> (A, B) with 1 <= A <= B."""
    if text == "all":
        return (1, None)
    found = _RANGE.fullmatch(text)
    if found:
        low = int(found.group(1))
        high = int(found.group(2)) if found.group(2) else low
        if 1 <= low <= high:
            return (low, high)
    raise UsageError(f"{option} needs all, a number N or a range A-B (from 1 on, A not above B),"
                     f" not '{text}'")


def states_path(after):
    """The states file of AFTER.dxf: AFTER.states beside it."""
    stem, suffix = os.path.splitext(after)
    return (stem if suffix.lower() == ".dxf" else after) + ".states"


class State:
    """One state: its step, the field that moves it, kind word, value and title."""

    def __init__(self, step, field):
        self.step, self.field = step, field
        if step.kind in MODAL:
            self.kind = "buckling" if step.kind == "buckling" else "mode"
            value = step.factor if step.kind == "buckling" else step.frequency
        else:
            self.kind = "time" if step.time is not None else "increment"
            value = step.time
        self.value = math.nan if value is None else float(value)
        self.title = title(step)
        if self.kind != "mode" and self.kind != "buckling" and step.increment == 1:
            # A lone step's title leaves its one increment unsaid; in a history the first
            # state must name it as the others do.
            self.title = self.title.replace(f"step {step.number}",
                                            f"step {step.number} increment 1", 1)


def choose_modes(results, number, wanted, field_name):
    """The States of the modes in wanted ((low, high), high None for all) of step number (None:
    the one step that holds modes), each with its displacement field. Raises ResultsError saying
    what the file holds and what to type."""
    modal = [s for s in results.steps if s.kind in MODAL and s.mode is not None]
    if number is not None:
        modal = [s for s in modal if s.number == number]
    if not modal:
        where = f" in step {number}" if number is not None else ""
        raise ResultsError(f"{results.path}: no modes{where}; --list shows the steps")
    holders = sorted({s.number for s in modal})
    if len(holders) > 1:
        raise ResultsError(f"{results.path}: steps {', '.join(map(str, holders))} hold modes;"
                           f" name one, as in --step {holders[0]} --mode all")
    low, high = wanted
    chosen = [s for s in modal if s.mode >= low and (high is None or s.mode <= high)]
    held = sorted(s.mode for s in modal)
    if not chosen or (high is not None and len(chosen) < high - low + 1):
        raise ResultsError(f"{results.path}: step {holders[0]} holds modes {held[0]} to"
                           f" {held[-1]}, not all of {low}-{high if high else low}"
                           f" (as in --modes {held[0]}-{held[-1]})")
    return _with_fields(results, chosen, field_name)


def choose_increments(results, number, wanted, field_name):
    """The States of the increments in wanted ((low, high), high None for all) of step number,
    in file order, as --list numbers them. Raises ResultsError saying what there is."""
    if number is None:
        raise ResultsError(f"{results.path}: --increments needs the step, as in --step"
                           f" {results.steps[-1].number if results.steps else 1} --increments all")
    steps = [s for s in results.steps if s.number == number and s.kind not in MODAL]
    if not steps:
        raise ResultsError(f"{results.path}: no step {number} of increments; --list shows the"
                           " steps")
    low, high = wanted
    chosen = [s for s in steps if low <= (s.increment or 1) and (high is None
                                                                 or (s.increment or 1) <= high)]
    held = sorted(s.increment or 1 for s in steps)
    if not chosen or (high is not None and len(chosen) < high - low + 1):
        raise ResultsError(f"{results.path}: step {number} holds increments {held[0]} to"
                           f" {held[-1]}, not all of {low}-{high if high else low}"
                           f" (as in --increments {held[0]}-{held[-1]})")
    return _with_fields(results, chosen, field_name)


def choose_steps(results, wanted, field_name):
    """The States of the steps numbered in wanted, in file order: a time series."""
    low, high = wanted
    chosen = [s for s in results.steps if s.kind not in MODAL and low <= s.number
              and (high is None or s.number <= high)]
    if not chosen:
        raise ResultsError(f"{results.path}: no steps {low}-{high if high else 'on'}; --list"
                           " shows the steps")
    return _with_fields(results, chosen, field_name)


def _with_fields(results, steps, field_name):
    states = []
    for step in steps:
        field = _field(step, field_name)
        if field is None:
            wanted_field = f"vector field {field_name}" if field_name else "displacement field"
            raise ResultsError(f"{results.path}: {title(step)} has no {wanted_field}")
        states.append(State(step, field))
    return states


def corner_displacements(results, pair, states):
    """(S, F, 4, 3) float32: each state's displacement at the pair's face corners. Raises
    ResultsError naming the state whose values do not fit the mesh or are no numbers."""
    count = len(results.points)
    out = np.empty((len(states), len(pair.counts), 4, 3), dtype=np.float32)
    for index, state in enumerate(states):
        values = np.asarray(state.field.load(), dtype=np.float64)
        if values.ndim != 2 or values.shape != (count, 3):
            raise ResultsError(f"{results.path}: {state.title} does not match the mesh: it"
                               f" holds {values.shape[0] if values.ndim else 0} values of"
                               f" {state.field.name} for {count} nodes")
        bad = np.flatnonzero(~np.isfinite(values).all(axis=1))
        if len(bad):
            raise ResultsError(f"{results.path}: {state.title}: node {results.node_ids[bad[0]]}"
                               f" has a {state.field.name} value that is not a finite number")
        out[index] = pair.surface.positions(results.points + values) - pair.before
    return out


def states_bytes(states, corners):
    """The whole states file for states and their corner displacements."""
    head = [HEADER, f"faces {corners.shape[1]}", f"states {len(states)}"]
    head += [f"state {s.kind} {s.value:.9g} {' '.join(s.title.split())}" for s in states]
    head.append("data float32le")
    return ("\n".join(head) + "\n").encode("utf-8") + corners.astype("<f4").tobytes()


class Binary(output.Text):
    """An output of bytes, written as a Text's are."""

    def __init__(self, data):
        self.data = data


def run_states(options, results, status, fast_writer=None):
    """Writes the pair of the first chosen state, the states file and the settings; returns the
    lines for standard output and the notes for standard error. fast_writer: as for the pair of
    one state."""
    from . import pair as results_pair
    from .. import framing
    if options.get("modes"):
        states = choose_modes(results, options["step"], options["modes"], options["field"])
    elif options.get("increments"):
        states = choose_increments(results, options["step"], options["increments"],
                                   options["field"])
    else:
        states = choose_steps(results, options["steps"], options["field"])
    history = states[0].kind not in ("mode", "buckling")
    if options.get("state_seconds") is not None and not history:
        raise ResultsError(f"{results.path}: the chosen states are modes, which swing one cycle"
                           " each; --state-seconds paces a history")
    status(f"finding the outer surface of {len(results.points)} nodes")
    pair = results_pair.make_pair(results, states[0].step, states[0].field)
    status(f"writing {len(pair.counts)} faces in {len(states)} states")
    corners = corner_displacements(results, pair, states)
    outputs, settings = options["outputs"], options["settings"]
    colouring = None
    if options["colour"]:
        from .colour import states_colouring
        colouring = states_colouring(results, states, pair.surface, options["colour"],
                                     options["unit"], options["colour_range"], outputs[1])
    path = states_path(outputs[1])
    files = results_pair.pair_files(pair, outputs, fast_writer)
    files.append((path, Binary(states_bytes(states, corners))))
    if colouring is not None:
        files.append((colouring.path, Binary(colouring.data())))
    if settings is not None:
        colour = (colouring.path, colouring.describe()) if colouring is not None else None
        text = framing.frame_text(pair.frame(), outputs[0], outputs[1], states[0].title,
                                  colour=colour,
                                  states=(path, len(states), history, options.get("state_seconds")))
        files.append((settings, output.Text(text)))
    results_pair.write_files(files)
    written, notes = results_pair.summary(pair, outputs, settings)
    sizes = np.sqrt((corners.astype(np.float64) ** 2).sum(axis=3)).max(axis=(1, 2))
    written.insert(2, f"{path}: {len(states)} states of the {len(pair.counts)} faces:"
                      f" {states[0].title} to {states[-1].title}")
    if colouring is not None:
        low, high = colouring.corners.min(axis=(1, 2)), colouring.corners.max(axis=(1, 2))
        written.insert(3, f"{colouring.path}: {colouring.describe()} at the corners of the"
                          f" {len(pair.counts)} faces in {len(states)} states, from"
                          f" {low.min():g} to {high.max():g}")
        notes.insert(1, f"{colouring.describe()} per state: " + "; ".join(
            f"{s.title.split(', ', 1)[-1]}: {a:g} to {b:g}" for s, a, b in zip(states, low, high)))
    notes.insert(1, "largest displacement per state: " + "; ".join(
        f"{s.title.split(', ', 1)[-1]}: {size:g}" for s, size in zip(states, sizes)))
    notes += [f"warning: the displacement of {s.title} is zero everywhere" for s, size
              in zip(states, sizes) if size == 0]
    return written, notes
