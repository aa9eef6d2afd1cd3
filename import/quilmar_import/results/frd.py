"""Read a CalculiX .frd results file (ASCII, short and long format) into data.Results. Numbers
are fixed-width and may run together, so every block is cut by column with numpy."""

import numpy as np

from .data import Field, Results, ResultsError, Step
from .deck import label_steps
from .fields import NodalField

# frd element type -> (meshio type name, node order from frd to VTK order or None when equal)
_HEX20 = list(range(12)) + [16, 17, 18, 19, 12, 13, 14, 15]
_WEDGE15 = list(range(9)) + [12, 13, 14, 9, 10, 11]
ELEMENT_TYPES = {
    1: ("hexahedron", None, 8), 2: ("wedge", None, 6), 3: ("tetra", None, 4),
    4: ("hexahedron20", _HEX20, 20), 5: ("wedge15", _WEDGE15, 15), 6: ("tetra10", None, 10),
    7: ("triangle", None, 3), 8: ("triangle6", None, 6), 9: ("quad", None, 4),
    10: ("quad8", None, 8), 11: ("line", None, 2), 12: ("line3", None, 3),
}
# ccx writes 4 for buckling steps only.
ANALYSIS_KINDS = {0: "static", 1: "time", 2: "mode", 3: "step", 4: "buckling"}
VALUE_WIDTH = 12
CHUNK = 1 << 18  # rows whose characters are gathered at once


def read_frd(path, _name="frd"):
    """Returns Results; raises ResultsError naming the line of any damage."""
    try:
        with open(path, "rb") as stream:
            data = stream.read()
    except OSError as error:
        raise ResultsError(f"{path}: cannot read: {error.strerror or error}")
    if b"\r" in data:
        data = data.replace(b"\r\n", b"\n")
    results = _Reader(path, data).read()
    label_steps(path, results.steps)
    return results


class _Reader:
    def __init__(self, path, data):
        self.path, self.data = path, data
        self.line = 1            # line number of self.pos
        self.pos = 0
        self.points = self.node_ids = None
        self.cells, self.unknown, self.steps = [], {}, []
        self.params = {}         # the latest parameter line ('    1P...') of each name
        self.counter = None      # the header's step counter of the latest step

    def read(self):
        ended = False
        while self.pos < len(self.data) and not ended:
            text = self.next_line()
            if text.startswith(b"    2C"):
                self.read_nodes(text)
            elif text.startswith(b"    3C"):
                self.read_elements(text)
            elif text.startswith(b"  100C"):
                self.read_result(text)
            elif text.startswith(b"    1P"):
                self.params[text[6:12].strip().decode("ascii", "replace")] = text
            elif text.strip() == b"9999":
                ended = True
            elif text.strip() and not text.startswith((b"    1C", b"    1U")):
                self.fail(self.line - 1, "is not a block of a CalculiX .frd file")
        if self.points is None:
            raise ResultsError(f"{self.path}: no node block (not a CalculiX .frd file, or it is"
                               " cut short)")
        if not ended:
            raise ResultsError(f"{self.path}: line {self.line}: the file ends without its closing"
                               " 9999 line (cut short?)")
        return Results(self.path, self.points, self.node_ids, self.cells, self.steps,
                       self.unknown)

    def next_line(self):
        end = self.data.find(b"\n", self.pos)
        end = len(self.data) if end < 0 else end
        text = self.data[self.pos:end]
        self.pos = end + 1
        self.line += 1
        return text

    def fail(self, line, what):
        raise ResultsError(f"{self.path}: line {line}: {what}")

    def header_number(self, text, start, end, line):
        try:
            return int(text[start:end])
        except ValueError:
            self.fail(line, f"expected a number in columns {start + 1}-{end}, found"
                            f" '{text[start:end].decode('ascii', 'replace').strip()}'")

    def block_format(self, text, line):
        form = text[73:75].strip() or b"0"
        if form == b"2":
            self.fail(line, "a binary block; only ASCII .frd files are read (write them with"
                            " ccx's default output)")
        if form not in (b"0", b"1"):
            self.fail(line, f"unknown block format {form.decode('ascii', 'replace')}")
        return 5 if form == b"0" else 10

    def block(self, what, header_line):
        """The data lines up to the closing ' -3' line, as a _Lines table."""
        first = self.line
        if self.data.startswith(b" -3", self.pos):
            end = self.pos
        else:
            found = self.data.find(b"\n -3", self.pos)
            if found < 0:
                self.fail(header_line, f"the {what} that begins here has no end (the file is"
                                       " cut short?)")
            end = found + 1
        lines = _Lines(self.data, self.pos, end, first, self)
        self.line += lines.count
        self.pos = end
        self.next_line()
        return lines

    def read_nodes(self, text):
        line = self.line - 1
        width = self.block_format(text, line)
        lines = self.block("node block", line)
        table = lines.records(1, b" -1", width, 3)
        if table is not None:
            self.node_ids, self.points = table.integers(0, 3, width), table.floats(0, 3 + width, 3)
        if table is None or self.node_ids is None or self.points is None:
            lines.expect_kind(b"1", "a node line (' -1')")
            self.node_ids = lines.integers(3, width)
            self.points = lines.floats(3 + width, 3)
        if len(np.unique(self.node_ids)) != len(self.node_ids):
            self.fail(line, "the node block numbers a node twice")

    def read_elements(self, text):
        width = self.block_format(text, self.line - 1)
        lines = self.block("element block", self.line - 1)
        if self.node_ids is not None and self.uniform_elements(lines, width):
            return
        heads = lines.kind == ord("1")
        if lines.count and not heads[0]:
            lines.fail_at(0, "expected an element line (' -1')")
        lines.expect_kind(b"12", "an element line (' -1' or ' -2')")
        numbers = lines.integers(3, width, heads)
        kinds = lines.integers(3 + width, 5, heads)
        element_of_line = np.cumsum(heads) - 1
        node_lines = np.flatnonzero(~heads)
        per_line = (lines.lengths[node_lines] - 3) // width
        columns = 3 + width * _ranks(per_line)
        refs = lines.integers_at(np.repeat(node_lines, per_line), columns, width)
        owners = element_of_line[np.repeat(node_lines, per_line)]
        counts = np.bincount(owners, minlength=len(numbers))
        offsets = np.concatenate([[0], np.cumsum(counts)[:-1]])
        if self.node_ids is None:
            lines.fail_at(0, "elements before the node block")
        index = self.node_index(refs, lines, np.repeat(node_lines, per_line))
        heads_at = np.flatnonzero(heads)
        for kind in _first_seen(kinds):
            chosen = np.flatnonzero(kinds == kind)
            if kind not in ELEMENT_TYPES:
                name = f"frd element type {kind}"
                self.unknown[name] = self.unknown.get(name, 0) + len(chosen)
                continue
            name, order, size = ELEMENT_TYPES[kind]
            wrong = chosen[counts[chosen] != size]
            if len(wrong):
                lines.fail_at(heads_at[wrong[0]], f"element {numbers[wrong[0]]} of type {kind}"
                                                  f" ({name}) has {counts[wrong[0]]} nodes, not"
                                                  f" {size}")
            conn = index[offsets[chosen][:, None] + np.arange(size)]
            self.cells.append((name, conn if order is None else conn[:, order]))

    def uniform_elements(self, lines, width):
        """Reads an element block whose elements all have one type, one layout of lines and
        known nodes, the common case, without finding each line; returns False, having read
        nothing, for any other block."""
        table = lines.element_records(width)
        if table is None:
            return False
        numbers, kinds = table.integers(0, 3, width), table.integers(0, 3 + width, 5)
        if numbers is None or kinds is None or kinds.min() != kinds.max():
            return False
        kind = int(kinds[0])
        if kind not in ELEMENT_TYPES or ELEMENT_TYPES[kind][2] != sum(table.layout):
            return False
        refs = [table.integers(line + 1, 3, width, count)
                for line, count in enumerate(table.layout)]
        if any(part is None for part in refs):
            return False
        refs = np.concatenate([part.reshape(len(part), -1) for part in refs], axis=1)
        if int(refs.max(initial=0)) > int(self.node_ids.max()):
            return False
        lookup = np.full(int(self.node_ids.max()) + 1, -1, dtype=np.int64)
        lookup[self.node_ids] = np.arange(len(self.node_ids))
        conn = lookup[refs]
        if len(conn) and int(conn.min()) < 0:
            return False
        name, order, _size = ELEMENT_TYPES[kind]
        self.cells.append((name, conn if order is None else conn[:, order]))
        return True

    def node_index(self, refs, lines, ref_lines, outside_allowed=False):
        """Node numbers to indices into the points; an unknown number names its line (row
        ref_lines[k] of lines for refs[k]), or with outside_allowed gives -1: ccx writes
        results for nodes that a node set names but no element uses, and leaves them out of
        the node block."""
        lookup = np.full(max(int(self.node_ids.max()), int(refs.max(initial=0))) + 1, -1,
                         dtype=np.int64)
        lookup[self.node_ids] = np.arange(len(self.node_ids))
        index = lookup[np.clip(refs, 0, None)]
        missing = np.flatnonzero(refs < 0 if outside_allowed else (index < 0) | (refs < 0))
        if len(missing):
            lines.fail_at(ref_lines[missing[0]], f"node {refs[missing[0]]} is not in the node"
                                                 " block")
        return index

    def read_result(self, text):
        line = self.line - 1
        width = self.block_format(text, line)
        value = text[12:24].strip()
        ictype = self.header_number(text, 56, 58, line) if text[56:58].strip() else 0
        number = self.header_number(text, 58, 63, line) if text[58:63].strip() else 0
        name, components = self.read_components()
        lines = self.block(f"result block {name}", line)
        step = self.step_for(number, ictype, value, line)
        if self.points is None:
            return
        count = len(components)
        step.nodal.append(NodalField(name, components,
                                     lambda: self.values(lines, width, count)))
        if count == 3:
            step.fields.append(Field(name, lambda: self.vectors(lines, width)))
        else:
            step.other_fields.append(f"{name} ({count} component{'' if count == 1 else 's'})")

    def read_components(self):
        text = self.next_line()
        line = self.line - 1
        if not text.startswith(b" -4"):
            self.fail(line, "expected the result's name line (' -4')")
        name = text[5:13].decode("ascii", "replace").strip()
        count = self.header_number(text, 13, 18, line)
        components = []
        for _ in range(count):
            text = self.next_line()
            if not text.startswith(b" -5"):
                self.fail(self.line - 1, "expected a component line (' -5')")
            exists = self.header_number(text, 33, 38, self.line - 1) if text[33:38].strip() else 0
            if exists != 1:  # 1: derived by the viewer, not in the file
                components.append(text[5:13].decode("ascii", "replace").strip())
        return name, components

    def step_for(self, number, ictype, value, line):
        """Blocks of one step and increment (or mode) share the header's step counter."""
        if self.steps and self.counter == number:
            return self.steps[-1]
        solver_step, increment = number, None
        pstep = self.params.get("STEP")
        if pstep is not None and pstep[48:60].strip():
            increment = self.header_number(pstep, 36, 48, line)
            solver_step = self.header_number(pstep, 48, 60, line)
        try:
            value = float(value)
        except ValueError:
            self.fail(line, "the step's time or frequency is not a number")
        kind = ANALYSIS_KINDS.get(ictype, "step")
        if kind == "buckling":
            return self.buckling_step(solver_step, number, value)
        step = Step(solver_step, kind, increment=increment)
        if kind == "mode":
            pmode = self.params.get("MODE")
            step.mode = self.header_number(pmode, 24, 36, line) if pmode else number
            step.frequency = value
        else:
            step.time = value
        self.counter = number
        self.steps.append(step)
        return step

    def buckling_step(self, solver_step, counter, factor):
        """A buckling step writes its base state (factor 0) first, then one block per mode,
        numbered by order: the file has no mode numbers for them. ccx numbers every buckling
        step 1, so a step after others takes the number after theirs."""
        previous = self.steps[-1] if self.steps else None
        if previous is not None and previous.kind == "buckling" and factor != 0:
            number, mode = previous.number, (previous.mode or 0) + 1
        else:
            before = [step.number for step in self.steps]
            number = max(solver_step, max(before) + 1) if before else solver_step
            mode = 0 if factor == 0 else 1
        step = Step(number, "buckling", mode=mode or None)
        step.factor = factor
        self.counter = counter
        self.steps.append(step)
        return step

    def vectors(self, lines, width):
        """The three values of every node line; nodes the block leaves out move by zero."""
        return self.values(lines, width, 3)

    def values(self, lines, width, count):
        """The `count` values of every node line; nodes the block leaves out hold zero. Up to
        six values fit on the node's line, which is all ccx writes of nodal fields."""
        if count > 6:
            raise ResultsError(f"{self.path}: a result block of {count} components per node is"
                               " not read (up to 6)")
        words = ("one value", "two values", "three values", "four values", "five values",
                 "six values")
        table = lines.records(1, b" -1", width, count)
        ids = values = None
        if table is not None:
            ids, values = table.integers(0, 3, width), table.floats(0, 3 + width, count)
        if ids is None or values is None:
            lines.expect_kind(b"1", f"a result line (' -1') with {words[count - 1]}")
            ids = lines.integers(3, width)
            values = lines.floats(3 + width, count)
        index = self.node_index(ids, lines, np.arange(len(ids)), outside_allowed=True)
        inside = index >= 0
        result = np.zeros((len(self.points), count))
        result[index[inside]] = values[inside]
        return result


class _Lines:
    """The lines of one block as offsets into the file's bytes; columns are gathered from all
    lines at once."""

    def __init__(self, data, start, end, first_line, reader):
        self.data = data
        self.buffer = np.frombuffer(data, dtype=np.uint8, count=end, offset=0)
        self.start, self.end = start, end
        self.first_line, self.reader = first_line, reader
        self.count = data.count(b"\n", start, end)
        self._starts = None

    def _find_lines(self):
        start, end = self.start, self.end
        breaks = np.flatnonzero(self.buffer[start:end] == 10) + start
        self._starts = np.concatenate([[start], breaks[:-1] + 1]) if len(breaks) else breaks
        self._lengths = breaks - self._starts
        # the digit of ' -1', ' -2', ...; 0 for a line that does not begin so
        digit = self.gather(self._starts + 2)
        self._kind = np.where(self.gather(self._starts + 1) == ord("-"), digit, 0)

    @property
    def starts(self):
        if self._starts is None:
            self._find_lines()
        return self._starts

    @property
    def lengths(self):
        if self._starts is None:
            self._find_lines()
        return self._lengths

    @property
    def kind(self):
        if self._starts is None:
            self._find_lines()
        return self._kind

    def records(self, lines_each, prefixes, width, values):
        """The block as a _Records table when it is records of lines_each lines that all have the
        same lengths and begin with prefixes (3 bytes a line), each line long enough for a number
        of width and `values` numbers after it; else None."""
        start, end = self.start, self.end
        ends, at = [], start
        for _ in range(lines_each):
            found = self.data.find(b"\n", at, end)
            if found < 0:
                return None
            ends.append(found - start)
            at = found + 1
        size = at - start
        if size == 0 or (end - start) % size or self.count != (end - start) // size * lines_each:
            return None
        table = self.buffer[start:end].reshape(-1, size)
        line_starts = [0] + [e + 1 for e in ends[:-1]]
        if min(e - s for s, e in zip(line_starts, ends)) < 3 + width + VALUE_WIDTH * values:
            return None
        for line, first in enumerate(line_starts):
            prefix = np.frombuffer(prefixes[3 * line:3 * line + 3], dtype=np.uint8)
            if not (table[:, first:first + 3] == prefix).all() or \
                    not (table[:, ends[line]] == 10).all():
                return None
        return _Records(table, line_starts, ends)

    def element_records(self, width):
        """The element block as a _Records table when every element has the layout of the first:
        a head line, then node lines; layout lists the nodes of each node line.
        None for any other block."""
        data, start, end = self.data, self.start, self.end
        lines, at = [], start
        while at < end and len(lines) < 64:
            found = data.find(b"\n", at, end)
            if found < 0 or (lines and data[at + 1:at + 3] == b"-1"):
                break
            lines.append((data[at:at + 3], found - at))
            at = found + 1
        if len(lines) < 2 or lines[0][0] != b" -1" or lines[0][1] < 3 + width + 15:
            return None
        nodes = lines[1:]
        if any(prefix != b" -2" or (length - 3) % width or length <= 3
               for prefix, length in nodes):
            return None
        table = self.records(len(lines), b"".join(prefix for prefix, _length in lines), width, 0)
        if table is not None:
            table.layout = [(length - 3) // width for _prefix, length in nodes]
        return table

    def gather(self, positions):
        """The bytes at positions, the last byte of the block for any beyond it."""
        if len(self.buffer) == 0:
            return np.zeros(len(positions), dtype=np.uint8)
        return self.buffer[np.minimum(positions, len(self.buffer) - 1)]

    def fail_at(self, row, what):
        self.reader.fail(self.first_line + int(row), what)

    def expect_kind(self, kinds, what):
        allowed = np.isin(self.kind, np.frombuffer(kinds, dtype=np.uint8))
        if not allowed.all():
            self.fail_at(np.flatnonzero(~allowed)[0], f"expected {what}")

    def columns(self, rows, columns, width):
        """(len(rows), width) bytes of each row from its column; short lines fail."""
        short = np.flatnonzero(self.lengths[rows] < columns + width)
        if len(short):
            self.fail_at(rows[short[0]], "the line is cut short")
        positions = (self.starts[rows] + columns)[:, None] + np.arange(width, dtype=np.int64)
        return self.buffer[positions]

    def integers(self, column, width, mask=None):
        rows = np.arange(self.count) if mask is None else np.flatnonzero(mask)
        return self.integers_at(rows, np.full(len(rows), column), width)

    def integers_at(self, rows, columns, width):
        """Right-aligned integers of `width` characters, parsed a chunk of rows at a time so
        that the gathered characters stay small."""
        values = np.empty(len(rows), dtype=np.int64)
        weights = 10 ** np.arange(width - 1, -1, -1, dtype=np.int64)
        for start in range(0, len(rows), CHUNK):
            part = slice(start, start + CHUNK)
            chars = self.columns(rows[part], columns[part], width)
            digit = (chars >= 48) & (chars <= 57)
            minus = chars == 45
            wrong = ~(digit | (chars == 32) | minus) | ~digit.any(axis=1)[:, None]
            if wrong.any():
                self.fail_at(rows[part][np.flatnonzero(wrong.any(axis=1))[0]],
                             "expected a whole number")
            number = (np.where(digit, chars - 48, 0).astype(np.int64) * weights).sum(axis=1)
            values[part] = np.where(minus.any(axis=1), -number, number)
        return values

    def floats(self, column, count):
        """`count` numbers of VALUE_WIDTH characters from `column` on, one row per line."""
        values = np.empty((self.count, count), dtype=np.float64)
        for start in range(0, self.count, CHUNK):
            rows = np.arange(start, min(start + CHUNK, self.count))
            chars = self.columns(rows, np.full(len(rows), column), VALUE_WIDTH * count)
            text = np.ascontiguousarray(chars).view(f"S{VALUE_WIDTH}").reshape(len(rows), count)
            try:
                values[start:start + len(rows)] = text.astype(np.float64)
            except ValueError:
                self.fail_at(start + self.bad_number(text)[0], f"'{self.bad_number(text)[1]}'"
                                                                " is not a number")
        return values

    @staticmethod
    def bad_number(text):
        """(row, text) of the first field of `text` that is not a number."""
        for row, items in enumerate(text):
            for item in items:
                try:
                    float(item)
                except ValueError:
                    return row, item.decode("ascii", "replace").strip()
        return 0, ""


class _Records:
    """A block of equal records, table (records, bytes of a record): its numbers are read by
    column, straight from the file's bytes. The readers return None for anything that is not a
    plain number, so that the reader of any layout names it."""

    # Digits and blanks (leading blanks of a right-aligned number count as zeros); nan for every
    # other byte, so that it shows in the sum.
    DIGITS = np.full(256, np.nan)
    DIGITS[48:58] = np.arange(10)
    DIGITS[32] = 0.0

    def __init__(self, table, line_starts, line_ends):
        self.table, self.line_starts, self.line_ends = table, line_starts, line_ends
        self.layout = None

    def integers(self, line, column, width, count=1):
        """(records,) whole numbers of `width` characters from `column` of each record's line
        `line`, or (records, count) for count numbers side by side; None for anything else."""
        first = self.line_starts[line] + column
        if first + count * width > self.line_ends[line]:
            return None
        cut = self.table[:, first:first + count * width]
        weights = 10.0 ** np.arange(width - 1, -1, -1)
        values = np.empty((len(cut), count), dtype=np.int64)
        step = max(1, CHUNK // count)
        for start in range(0, len(cut), step):
            part = self.DIGITS[cut[start:start + step]].reshape(-1, count, width) @ weights
            if np.isnan(part).any():
                return None
            values[start:start + step] = part
        # A field of blanks only is no number.
        zeros = np.flatnonzero(values.ravel() == 0)
        if len(zeros):
            fields = cut[zeros // count].reshape(len(zeros), count, width)
            if not (fields[np.arange(len(zeros)), zeros % count] != 32).any(axis=1).all():
                return None
        return values[:, 0] if count == 1 and values.ndim == 2 else values

    def floats(self, line, column, count):
        """(records, count) numbers of VALUE_WIDTH characters from `column` of line `line` of
        each record, as the reader of any layout reads them; None where one is not a number."""
        first = self.line_starts[line] + column
        if first + count * VALUE_WIDTH > self.line_ends[line]:
            return None
        values = np.empty((len(self.table), count), dtype=np.float64)
        step = 1 << 16
        for start in range(0, len(self.table), step):
            cut = np.ascontiguousarray(self.table[start:start + step,
                                                  first:first + count * VALUE_WIDTH])
            fields = cut.reshape(-1, VALUE_WIDTH)
            part = _exponent_form(fields)
            if part is None:
                try:
                    part = fields.view(f"S{VALUE_WIDTH}").astype(np.float64)
                except ValueError:
                    return None
            values[start:start + len(cut)] = part.reshape(len(cut), count)
        return values


# Powers of ten that doubles hold exactly.
_EXACT_TENS = np.array([float(10 ** k) for k in range(23)])
_MANTISSA = np.array([1e5, 1e4, 1e3, 1e2, 10.0, 1.0])


def _exponent_form(fields):
    """The values of fields (N, 12) bytes when all are written as ccx writes them (' 1.23456E+07',
    '-1.23456E-07'), else None. Each is the six-digit mantissa times or divided by an exact power
    of ten, one rounding of the exact decimal, so the same double as the text's correctly rounded
    conversion; exponents beyond the exact powers are converted as text."""
    digits = _Records.DIGITS
    negative, low = fields[:, 0] == 45, fields[:, 9] == 45
    if not ((fields[:, 2] == 46).all() and (fields[:, 8] == 69).all() and
            (negative | (fields[:, 0] == 32)).all() and (low | (fields[:, 9] == 43)).all()):
        return None
    mantissa = digits[fields[:, [1, 3, 4, 5, 6, 7]]] @ _MANTISSA
    exponent = digits[fields[:, 10]] * 10 + digits[fields[:, 11]]
    if np.isnan(mantissa).any() or np.isnan(exponent).any():
        return None
    power = np.where(low, -exponent, exponent).astype(np.int64) - 5
    value = np.where(power >= 0, mantissa * _EXACT_TENS[np.clip(power, 0, 22)],
                     mantissa / _EXACT_TENS[np.clip(-power, 0, 22)])
    value = np.where(negative, -value, value)
    far = np.flatnonzero(np.abs(power) > 22)
    if len(far):
        value[far] = np.ascontiguousarray(fields[far]).view(f"S{VALUE_WIDTH}").astype(
            np.float64).ravel()
    return value


def _ranks(sizes):
    """0, 1, ..., size-1 for every size, concatenated."""
    total = int(sizes.sum())
    starts = np.repeat(np.cumsum(sizes) - sizes, sizes)
    return np.arange(total) - starts


def _first_seen(values):
    unique, first = np.unique(values, return_index=True)
    return [int(v) for v in unique[np.argsort(first)]]
