"""Framing of a model for the viewer.

The viewer fits the model itself (`scale automatic`: the whole swing inside the window, turned
about the box centre) and amplifies it itself (`deltap automatic`: the largest displacement drawn
as a tenth of the largest box extent), so the settings give only the view's direction, the title
and what the motion is."""

import decimal
import math

CYCLE = 2
# Seen from (1, -1, 1): x and y to the right, z up, as CAD programs' south-east isometric view.
VIEW_FROM = (1.0, -1.0, 1.0)


class Frame:
    """What the framing found: the model's box and centre, the largest displacement, the view's
    angles in degrees, and whether the model stands still."""

    def __init__(self):
        self.low = self.high = self.centre = (0.0, 0.0, 0.0)
        self.largest_displacement = 0.0
        self.angles = (0.0, 0.0, 0.0)
        self.static = False

    def still(self):
        """Returns whether nothing moves: one model, or two of the same shape."""
        return self.static or self.largest_displacement == 0.0


def settings_text(before_dxf, after_dxf, faces_before, faces_after, title=None, static=False,
                  static_motion=False, motion=None, colour=None, states=None):
    """Returns the text of a settings file that shows the pair before_dxf/after_dxf (whose faces
    are faces_before and faces_after, four corners each) whole through the swing. static shows
    faces_before standing still; static_motion goes from it to the deformed shape and back.
    motion, when given, is (word, why) and replaces static_motion's line; colour is (companion
    path, what it holds) for the key that colours the faces by it; states is (states file, count,
    history[, seconds per state]) for the key that plays every state in turn, one swing each or a
    history's pass, all of them captured."""
    frame = frame_of(faces_before, faces_after, static)
    return frame_text(frame, before_dxf, after_dxf, title, static_motion, motion, colour, states)


def frame_of(faces_before, faces_after, static=False):
    """Returns the Frame of a pair of face lists of equal length."""
    return frame_of_points(corner_array(faces_before).reshape(-1, 3),
                           corner_array(faces_after).reshape(-1, 3), static)


def frame_of_points(before, after, static=False):
    """Returns the Frame of the corners before and after, arrays (N, 3) of equal length: a face's
    corners, or the points that faces share, which give the same box and moves."""
    frame = Frame()
    frame.static = static
    frame.low, frame.high = box_of_points(before)
    frame.centre = tuple((a + b) / 2 for a, b in zip(frame.low, frame.high))
    frame.largest_displacement = 0.0 if static else largest_move(before, after)
    frame.angles = euler_angles(view_rotation(VIEW_FROM))
    return frame


def corner_array(faces):
    """Returns faces (a list of four corners each, or such an array) as an array of shape
    (faces, 4, 3)."""
    import numpy  # loaded only once faces are framed, so that the fast reader runs meanwhile

    array = numpy.asarray(faces, dtype=float)
    return array.reshape(-1, 4, 3) if array.size else numpy.zeros((0, 4, 3))


def box_of(faces):
    """Returns the lowest and highest corner coordinates of faces."""
    return box_of_points(corner_array(faces).reshape(-1, 3))


def box_of_points(corners):
    """Returns the lowest and highest coordinates of corners (N, 3)."""
    if not len(corners):
        return (0.0, 0.0, 0.0), (0.0, 0.0, 0.0)
    # Column by column: numpy reduces a long column ten times faster than across rows.
    columns = [corners[:, k] for k in range(3)]
    return tuple(float(c.min()) for c in columns), tuple(float(c.max()) for c in columns)


def diagonal(low, high):
    return math.dist(low, high)


def largest_move(before, after):
    """Returns the longest distance between rows of before and after (N, 3)."""
    moves = after - before
    return float(((moves ** 2).sum(axis=1) ** 0.5).max()) if moves.size else 0.0


def view_rotation(view_from):
    """Returns the rows (right, up, toward the viewer) of the turn that shows the model from the
    direction view_from with z up."""
    toward = normalised(view_from)
    up = normalised(tuple(z - toward[2] * t for z, t in zip((0.0, 0.0, 1.0), toward)))
    right = cross(up, toward)
    return (right, up, toward)


def euler_angles(rotation):
    """Returns angle_x, angle_y, angle_z in degrees such that turning about x, then y, then z
    (the viewer's order) gives rotation."""
    (r00, _r01, _r02), (r10, _r11, _r12), (r20, r21, r22) = rotation
    angle_y = -math.asin(max(-1.0, min(1.0, r20)))
    angle_x = math.atan2(r21, r22)
    angle_z = math.atan2(r10, r00)
    return tuple(math.degrees(angle) for angle in (angle_x, angle_y, angle_z))


def normalised(vector):
    length = math.sqrt(sum(v * v for v in vector))
    return tuple(v / length for v in vector)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def frame_text(frame, before_dxf, after_dxf, title, static_motion=False, motion=None,
               colour=None, states=None):
    """Returns the settings file of frame, each line with a comment on what it does."""
    ax, ay, az = frame.angles
    if frame.static:
        deltap = "0  # the model stands still"
    elif frame.largest_displacement == 0.0:
        deltap = "0  # nothing moves: the two models are the same"
    elif states is not None:
        deltap = ("automatic  # draw "
                  + ("the whole history's" if states[2] else "each mode's")
                  + " largest displacement as a tenth of the model's largest extent")
    else:
        deltap = (f"automatic  # draw the largest displacement ({frame.largest_displacement:.6g}"
                  " units) as a tenth of the model's largest extent")
    # The heading names the step also for the plain look, which draws no title.
    lines = [f"# {' '.join(title.splitlines())}"] if title else []
    lines += [
        f"# Written by quilmar_import for a model from ({', '.join(f'{v:.6g}' for v in frame.low)})"
        f" to ({', '.join(f'{v:.6g}' for v in frame.high)}).",
        f"dxf_nonallaxis {quoted(before_dxf)}  # the model before deformation",
        f"dxf_allaxis    {quoted(after_dxf)}  # the model after deformation",
        f"cycle       {history_cycle(states)}  # seconds per pass through the states"
        if states and states[2] else f"cycle       {CYCLE}  # seconds per swing",
        f"deltap      {deltap}",
        "scale       automatic  # fit the whole model through the whole swing into the window,"
        " turning about its box centre",
        f"angle_x     {number(ax)}  # a three-quarter view from x, -y and +z, z up",
        f"angle_y     {number(ay)}",
        f"angle_z     {number(az)}",
    ]
    if motion is not None:
        lines.append(f"motion      {motion[0]}  # {motion[1]}")
    elif static_motion:
        lines.append("motion      static  # from the undeformed shape to the deformed one and back")
    if colour is not None:
        lines.append(f"colour_by   {quoted(colour[0])}  # the report look colours the faces by"
                     f" {colour[1]}")
    if states is not None and states[2]:
        lines.append(f"states      {quoted(states[0])}  # the {states[1]} states in order, one"
                     " pass a cycle, shapes interpolated between them")
    elif states is not None:
        lines.append(f"states      {quoted(states[0])}  # the {states[1]} states, one swing each,"
                     " each amplified and titled on its own")
    if history_pace(states) is not None:
        lines.append(f"state_seconds {exact(history_pace(states))}  # seconds from one state to the"
                     f" next: one pass of {number(history_pass(states))} s")
    if title:
        lines.append(f"title       {title_value(title)}  # the line of text on every frame of the"
                     " report look")
    lines += [
        "# look report  # uncommented: shaded faces coloured by displacement, a colour bar,"
        " the title",
        "# window 1280x720  # uncommented: the size of the window and of every frame"
        " (else 300x300)",
    ]
    lines += [
        "aviout      on  # save the frames of one swing as BMP files (off: only watch)",
        "avi_start   0  # seconds",
        f"avi_end     {history_end(states) if states and states[2] else CYCLE * (states[1] if states else 1)}",
    ]
    return "\n".join(lines) + "\n"


def history_pace(states):
    """The seconds per state that states name, or None (a history then passes once a cycle)."""
    return states[3] if states and states[2] and len(states) > 3 else None


def history_pass(states):
    """Seconds from a history's first state to its last at its pace, as the viewer counts them."""
    return history_pace(states) * max(1, states[1] - 1)


def history_end(states):
    """The capture window's end: one pass through the history, to the last bit the viewer
    computes it with (0.1 x 19 is 1.9000000000000001)."""
    return exact(history_pass(states)) if history_pace(states) is not None else history_cycle(states)


def history_cycle(states):
    """Seconds of one pass through a history: a quarter second a state, at least a swing's."""
    return max(CYCLE, (states[1] - 1) / 4)


def exact(value):
    """Returns value as the shortest decimal that reads back as it, without exponent."""
    return format(decimal.Decimal(repr(value)), "f")


def number(value):
    """Returns value as a settings expression: six decimals, no exponent, a minus as a sign."""
    text = f"{value:.6f}".rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def quoted(path):
    """Returns a path as a settings value: quoted when it holds a blank, which would otherwise be
    dropped."""
    return f'"{path}"' if any(blank in path for blank in " \t") else path


def title_value(title):
    """Returns title as the value of the title key: on one line and quoted, so the viewer keeps
    its blanks at both ends and takes the quotes off again."""
    return f'"{" ".join(title.splitlines())}"'


# The viewer reads a settings line into a buffer of 1024 bytes; a longer one is cut in two.
SETTINGS_LINE_BYTES = 1022


def unholdable(name):
    """Returns why a settings value cannot hold the file name name, or None: the viewer's
    values end at a line break, take a double quote as quoting, and fit in one line."""
    if "\n" in name or "\r" in name:
        return "holds a line break"
    if '"' in name:
        return "holds a double quote"
    if len(name.encode("utf-8", "surrogateescape")) > SETTINGS_LINE_BYTES - 80:
        return "is longer than a settings line holds"
    return None


def check_names(settings, names):
    """Raises ValueError with the sentence for the first of names that the settings file
    settings cannot hold."""
    for name in names:
        reason = unholdable(name)
        if reason is not None:
            shown = name.replace("\n", "\\n").replace("\r", "\\r")
            raise ValueError(f"{settings}: the name {shown} {reason}, which a settings file"
                             " cannot; choose another name or leave out --settings")
