"""The scalar a --colour choice names: a component of a field, or a quantity derived from a
tensor (von Mises, Tresca, principal values) or a vector (its magnitude)."""

import numpy as np

from .data import ResultsError
from .fields import SCALAR, TENSOR, VECTOR, as_matrices

TENSOR_WORDS = {
    "mises": "von Mises", "tresca": "Tresca", "max_principal": "maximum principal",
    "mid_principal": "middle principal", "min_principal": "minimum principal",
}
VECTOR_WORDS = {"magnitude": "magnitude"}


class Choice:
    """A parsed --colour value: the field's name and the component or quantity (None: the
    field's default)."""

    def __init__(self, text):
        self.text = text
        field, _colon, component = text.partition(":")
        self.field = field.strip()
        self.component = component.strip() or None


def resolve(choice, field):
    """(word, label) for the choice on field: word the component's name or a quantity of
    TENSOR_WORDS/VECTOR_WORDS, label the quantity as a title says it ('von Mises stress').
    Raises ResultsError saying what can be typed instead."""
    wanted = choice.component
    plain = field.plain_name()
    if wanted is None:
        if field.kind == VECTOR:
            return "magnitude", f"{plain} magnitude"
        if field.kind == TENSOR:
            return "mises", f"von Mises {plain}"
        if field.kind == SCALAR:
            return field.components[0], plain
        raise ResultsError(f"{field.name} has {len(field.components)} components: choose one,"
                           f" as in --colour {field.name}:{field.components[0]}")
    for component in field.components:
        if component.casefold() == wanted.casefold():
            return component, plain if field.kind == SCALAR else f"{plain} {component}"
    words = TENSOR_WORDS if field.kind == TENSOR else VECTOR_WORDS if field.kind == VECTOR else {}
    if wanted.casefold() in words:
        word = wanted.casefold()
        return word, f"{words[word]} {plain}" if field.kind == TENSOR else f"{plain} {word}"
    offered = field.components + list(words)
    raise ResultsError(f"{field.name} has no component or quantity {wanted}; type one of:"
                       f" {', '.join(f'{field.name}:{name}' for name in offered)}")


def evaluate(field, word, values):
    """The quantity `word` (from resolve) of the rows of values, (P, components) -> (P,)."""
    for column, component in enumerate(field.components):
        if component == word:
            return values[:, column]
    if word == "magnitude":
        return np.sqrt((values ** 2).sum(axis=1))
    matrices = as_matrices(values)
    if word == "mises":
        s = matrices
        return np.sqrt(0.5 * ((s[:, 0, 0] - s[:, 1, 1]) ** 2 + (s[:, 1, 1] - s[:, 2, 2]) ** 2
                              + (s[:, 2, 2] - s[:, 0, 0]) ** 2)
                       + 3 * (s[:, 0, 1] ** 2 + s[:, 1, 2] ** 2 + s[:, 2, 0] ** 2))
    principal = np.linalg.eigvalsh(matrices)  # ascending
    if word == "tresca":
        return principal[:, 2] - principal[:, 0]
    return principal[:, {"max_principal": 2, "mid_principal": 1, "min_principal": 0}[word]]

