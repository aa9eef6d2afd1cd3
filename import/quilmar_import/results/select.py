"""Choice of the step (mode, step number) and the displacement field."""

from .data import ResultsError


def listing(results):
    """One line per step or mode: number, kind, frequency or time, and its vector fields."""
    lines = []
    for step in results.steps:
        names = ", ".join(field.name for field in step.fields) or "no vector field"
        lines.append(f"{title(step)}: {names}")
    return lines


def title(step):
    """'step 1, mode 3, 640.69 Hz' or 'step 2, static, time 1'."""
    text = step.describe()
    return f"step {step.number}, {text}" if step.kind == "mode" else text


def choose(results, mode, number, field_name):
    """The step and field the options ask for: --step and --mode narrow the steps (a step's
    last increment, or its first mode), --field names the field (default: the first field named
    like a displacement). Raises ResultsError listing what is there when nothing matches."""
    steps = results.steps
    if not steps:
        raise ResultsError(f"{results.path}: no nodal results in the file")
    if number is not None:
        steps = [step for step in steps if step.number == number]
        if not steps:
            raise ResultsError(f"{results.path}: no step {number}; the file holds"
                               f" {_numbers(results.steps, 'number', 'step')}")
    if mode is not None:
        steps = [step for step in steps if step.kind == "mode" and step.mode == mode]
        if not steps:
            modes = [step for step in results.steps if step.kind == "mode"
                     and (number is None or step.number == number)]
            where = f" in step {number}" if number is not None else ""
            held = _numbers(modes, "mode", "mode") if modes else "no modes"
            raise ResultsError(f"{results.path}: no mode {mode}{where}; it holds {held}")
    with_field = [(step, _field(step, field_name)) for step in steps]
    with_field = [(step, field) for step, field in with_field if field is not None]
    if not with_field:
        wanted = f"no vector field {field_name}" if field_name else "no displacement field"
        raise ResultsError(f"{results.path}: {wanted} in the chosen steps; the fields are:"
                           f" {_field_names(steps)}")
    first = with_field[0][0].number
    same_step = [pair for pair in with_field if pair[0].number == first]
    return same_step[0] if same_step[0][0].kind == "mode" else same_step[-1]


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
