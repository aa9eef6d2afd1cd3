"""Choice of the step (mode, step number, increment) and the displacement field."""

from .data import ResultsError
from .fields import VECTOR

MODAL = ("mode", "buckling")


def listing(results):
    """One line per step, increment or mode: its title and every nodal field with its
    components (a vector by its name)."""
    lines = []
    for step in results.steps:
        if step.nodal:
            names = ", ".join(field.describe() for field in step.nodal)
        else:
            names = ", ".join(field.name for field in step.fields) or "no vector field"
        lines.append(f"{title(step)}: {names}")
    return lines


def title(step):
    """'step 1, mode 3, 640.69 Hz' or 'step 2, static, time 1'."""
    text = step.describe()
    return f"step {step.number}, {text}" if step.kind == "mode" else text


def choose(results, mode, number, field_name, increment=None, still=False):
    """The step and field the options ask for: --step and --mode narrow the steps (a step's
    last increment, or its first mode), --increment picks an increment, --field names the
    field (default: the first field named like a displacement). still: a step without a
    displacement may be taken, with the field None. Raises ResultsError saying what is there
    and what to type when nothing matches."""
    steps = results.steps
    if not steps:
        raise ResultsError(f"{results.path}: no nodal results in the file")
    if number is not None:
        steps = [step for step in steps if step.number == number]
        if not steps:
            raise ResultsError(f"{results.path}: no step {number}; the file holds"
                               f" {_numbers(results.steps, 'number', 'step')}")
    if increment is not None:
        steps = _increment(results, steps, number, increment)
    if mode is not None:
        steps = _mode(results, steps, number, mode)
    with_field = [(step, _field(step, field_name)) for step in steps]
    if not still or field_name is not None:
        with_field = [(step, field) for step, field in with_field if field is not None]
    if not with_field:
        raise ResultsError(_no_field(results, steps, field_name))
    first = with_field[0][0].number
    same_step = [pair for pair in with_field if pair[0].number == first]
    if same_step[0][0].kind in MODAL:
        modes = [pair for pair in same_step if pair[0].mode is not None]
        return (modes or same_step)[0]
    return same_step[-1]


def _increment(results, steps, number, increment):
    chosen = [step for step in steps if (step.increment or 1) == increment]
    if chosen:
        return chosen
    where = f" in step {number}" if number is not None else ""
    counted = [step for step in steps if step.increment is not None]
    if not counted:
        raise ResultsError(f"{results.path}: the file numbers no increments{where}; --list"
                           " shows its steps, chosen with --step N")
    last = max(step.increment for step in counted)
    example = f"--step {counted[-1].number} --increment {last}"
    raise ResultsError(f"{results.path}: no increment {increment}{where}; it holds"
                       f" {_numbers(counted, 'increment', 'increment')} (as in {example})")


def _mode(results, steps, number, mode):
    chosen = [step for step in steps if step.kind in MODAL and step.mode == mode]
    holders = sorted({step.number for step in chosen})
    if number is None and len(holders) > 1:
        kinds = ", ".join(f"step {n} ({_modal_kind(results, n)})" for n in holders)
        raise ResultsError(f"{results.path}: more than one step holds a mode {mode}: {kinds};"
                           f" name one, as in --step {holders[-1]} --mode {mode}")
    if chosen:
        return chosen
    modes = [step for step in results.steps if step.kind in MODAL and step.mode is not None
             and (number is None or step.number == number)]
    where = f" in step {number}" if number is not None else ""
    if modes:
        held = _numbers(modes, "mode", "mode")
        example = f"--step {modes[-1].number} --mode {modes[-1].mode}" if number is not None \
            else f"--mode {modes[-1].mode}"
        raise ResultsError(f"{results.path}: no mode {mode}{where}; it holds {held} (as in"
                           f" {example})")
    elsewhere = [step for step in results.steps if step.kind in MODAL and step.mode is not None]
    if elsewhere:
        raise ResultsError(f"{results.path}: no mode {mode}{where}; the modes are in"
                           f" {_numbers(elsewhere, 'number', 'step')} (as in --step"
                           f" {elsewhere[0].number} --mode {elsewhere[0].mode})")
    raise ResultsError(f"{results.path}: no mode {mode}{where}; the file holds no modes: choose"
                       f" a step with --step N, as --list shows them")


def _modal_kind(results, number):
    kinds = {step.kind for step in results.steps if step.number == number}
    return "buckling" if "buckling" in kinds else "frequency"


def _no_field(results, steps, field_name):
    wanted = f"no vector field {field_name}" if field_name else "no displacement field"
    text = f"{results.path}: {wanted} in the chosen steps; the fields are: {_field_names(steps)}"
    others = [field for step in steps for field in step.nodal
              if field.kind != VECTOR or field_name is None]
    if others:
        example = others[0]
        text += (f". To colour the model by a field as it stands still, type --colour"
                 f" {example.name}")
        if steps and steps[-1].number is not None and len({s.number for s in steps}) > 1:
            text += f" with --step {steps[-1].number}"
    return text


def _field(step, name):
    if name is None:
        return step.displacement()
    for field in step.fields:
        if field.name.casefold() == name.casefold():
            return field
    return None


def _numbers(steps, attribute, word):
    numbers = sorted({getattr(step, attribute) for step in steps})
    if len(numbers) > 12:
        return f"{word}s {numbers[0]} to {numbers[-1]}"
    return f"{word}{'' if len(numbers) == 1 else 's'} {', '.join(map(str, numbers))}"


def _field_names(steps):
    names = []
    for step in steps:
        for name in [field.name for field in step.fields] + step.other_fields:
            if name not in names:
                names.append(name)
    return ", ".join(names) if names else "none"
