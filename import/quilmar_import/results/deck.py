"""The solver's own kind of each step, from the CalculiX input deck beside a .frd (JOB.inp for
JOB.frd): the .frd says only static, time or frequency, so a heat transfer step or a modal
dynamic one would otherwise be named by what it is not."""

import os

# Procedure keywords of a step, as the labels say them.
PROCEDURES = {
    "STATIC": "static", "FREQUENCY": "frequency", "BUCKLE": "buckling",
    "MODAL DYNAMIC": "modal dynamic", "DYNAMIC": "dynamic", "HEAT TRANSFER": "heat transfer",
    "COUPLED TEMPERATURE-DISPLACEMENT": "coupled temperature-displacement",
    "UNCOUPLED TEMPERATURE-DISPLACEMENT": "uncoupled temperature-displacement",
    "THERMAL-ELECTRICAL": "thermal-electrical", "STEADY STATE DYNAMICS": "steady state dynamics",
    "VISCO": "visco", "COMPLEX FREQUENCY": "complex frequency",
    "ELECTROMAGNETICS": "electromagnetics", "GREEN": "green", "SENSITIVITY": "sensitivity",
    "CFD": "cfd",
}
# What the .frd calls a step of each procedure; a deck that disagrees is not this file's.
FRD_KINDS = {
    "static": {"static", "heat transfer", "coupled temperature-displacement",
               "uncoupled temperature-displacement", "thermal-electrical", "visco",
               "electromagnetics", "cfd"},
    "time": {"modal dynamic", "dynamic", "heat transfer", "coupled temperature-displacement",
             "uncoupled temperature-displacement", "visco", "steady state dynamics", "cfd"},
    "step": set(PROCEDURES.values()),
}
LIMIT = 64 << 20  # a deck larger than this is not read for its labels


def procedures(frd_path):
    """{step number: label} of the deck beside frd_path, or {} where there is none."""
    deck = os.path.splitext(frd_path)[0] + ".inp"
    try:
        if not os.path.isfile(deck) or os.path.getsize(deck) > LIMIT:
            return {}
        with open(deck, "rb") as stream:
            text = stream.read().decode("latin-1")
    except OSError:
        return {}
    found, number, waiting = {}, 0, False
    for line in text.splitlines():
        if not line.startswith("*") or line.startswith("**"):
            continue
        keyword = line[1:].split(",")[0].strip().upper()
        if keyword == "STEP":
            number += 1
            waiting = True
        elif waiting and keyword in PROCEDURES:
            found[number] = PROCEDURES[keyword]
            waiting = False
    return found


def label_steps(frd_path, steps):
    """Gives each step of a static, time or general kind the deck's own name of its procedure,
    where the deck beside the file agrees with every step the file holds."""
    labels = procedures(frd_path)
    if not labels:
        return
    plain = [step for step in steps if step.kind in FRD_KINDS]
    for step in steps:
        label = labels.get(step.number)
        if label is None:
            continue
        if step.kind in FRD_KINDS and label not in FRD_KINDS[step.kind]:
            return
        if step.kind == "mode" and label not in ("frequency", "complex frequency"):
            return
    for step in plain:
        label = labels.get(step.number)
        if label is not None and label != "static":
            step.procedure = label
