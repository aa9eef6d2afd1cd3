# quilmar_framing: works out the view settings that show a converted model whole in the viewer,
# and writes them as a commented settings file.
"""Framing of a model for the viewer.

The viewer shifts every corner by its positiond offsets, turns the model about the point 5 units
in front of the shifted origin (its camera eye) by angle_x, then angle_y, then angle_z, scales by
`scale` and shows -1.2 to 1.2 of the result in x and y, with a depth range of 0.01 to 100 from its
eye at z = 3.5. So positiond = centre - (0, 0, 5) turns the model about its centre, and the scale
fits the turned box of every shape of the swing into that square."""

import math
import os
import tempfile

# The viewer shows -1.2 to 1.2 in x and y; the model keeps a tenth of that free at each side.
VIEW_HALF = 1.2
FILL = 0.9
# Turned corners must stay between the near plane (3.49 in front of the centre) and the far one.
DEPTH_HALF = 3.4
EYE_DISTANCE = 5.0
# Settings numbers keep six decimals.
STEP = 1e-6
# The largest displacement, amplified, becomes about this share of the model's diagonal; one
# that already lies between the two bounds is shown at its true size.
SHOWN_SHARE = 0.1
TRUE_SIZE_SHARE = (0.05, 0.5)
CYCLE = 2
# Seen from (1, -1, 1): x and y to the right, z up, as CAD programs' south-east isometric view.
VIEW_FROM = (1.0, -1.0, 1.0)
# Once the viewer understands `scale automatic` and `deltap automatic`, set this so the settings
# leave the fitting to it.
VIEWER_FITS_ITSELF = False


class FramingFailure(Exception):
    """The model cannot be framed by the viewer's settings; the text says why."""


class Frame:
    """What the framing found: the model's box and centre, the largest displacement and the
    settings values (angles in degrees)."""

    def __init__(self):
        self.low = self.high = self.centre = (0.0, 0.0, 0.0)
        self.largest_displacement = 0.0
        self.angles = (0.0, 0.0, 0.0)
        self.positiond = (0.0, 0.0, 0.0)
        self.scale = 1.0
        self.deltap = 1.0
        self.static = False


def settings_text(before_dxf, after_dxf, faces_before, faces_after, title=None, static=False):
    """Returns the text of a settings file that shows the pair before_dxf/after_dxf (whose faces
    are faces_before and faces_after, four corners each) whole through the swing. static shows
    faces_before standing still. Raises FramingFailure."""
    frame = frame_of(faces_before, faces_after, static)
    return frame_text(frame, before_dxf, after_dxf, title)


def write_settings(path, before_dxf, after_dxf, faces_before, faces_after, title=None,
                   static=False):
    """Writes settings_text(...) to path, complete or not at all. Raises FramingFailure or
    OSError."""
    text = settings_text(before_dxf, after_dxf, faces_before, faces_after, title, static)
    write_text(path, text)


def frame_of(faces_before, faces_after, static=False):
    """Returns the Frame of a pair of face lists of equal length. Raises FramingFailure."""
    frame = Frame()
    frame.static = static
    frame.low, frame.high = box_of(faces_before)
    frame.centre = tuple((a + b) / 2 for a, b in zip(frame.low, frame.high))
    frame.largest_displacement = 0.0 if static else largest_displacement(faces_before, faces_after)
    frame.deltap = amplification(frame, diagonal(frame.low, frame.high))
    rotation = view_rotation(VIEW_FROM)
    frame.angles = euler_angles(rotation)
    frame.scale = fitting_scale(frame, faces_before, faces_after, rotation)
    frame.positiond = tuple(settable(value) for value in
                            (frame.centre[0], frame.centre[1], frame.centre[2] - EYE_DISTANCE))
    return frame


def corner_array(faces):
    """Returns faces (a list of four corners each, or such an array) as an array of shape
    (faces, 4, 3)."""
    import numpy  # loaded only once faces are framed, so that the fast reader runs meanwhile

    array = numpy.asarray(faces, dtype=float)
    return array.reshape(-1, 4, 3) if array.size else numpy.zeros((0, 4, 3))


def box_of(faces):
    """Returns the lowest and highest corner coordinates of faces."""
    corners = corner_array(faces).reshape(-1, 3)
    if not len(corners):
        return (0.0, 0.0, 0.0), (0.0, 0.0, 0.0)
    # Column by column: numpy reduces a long column ten times faster than across rows.
    columns = [corners[:, k] for k in range(3)]
    return tuple(float(c.min()) for c in columns), tuple(float(c.max()) for c in columns)


def diagonal(low, high):
    return math.dist(low, high)


def largest_displacement(faces_before, faces_after):
    """Returns the longest distance a corner moves between the two shapes."""
    moves = corner_array(faces_after) - corner_array(faces_before)
    return float(((moves ** 2).sum(axis=2) ** 0.5).max()) if moves.size else 0.0


def amplification(frame, size):
    """Returns deltap: 0 for a model standing still, 1 when nothing moves or the movement is
    already well visible, else a round factor that makes it about SHOWN_SHARE of the size."""
    if frame.static:
        return 0.0
    moved = frame.largest_displacement
    if moved == 0.0 or size == 0.0:
        return 1.0
    share = moved / size
    if TRUE_SIZE_SHARE[0] <= share <= TRUE_SIZE_SHARE[1]:
        return 1.0
    return max(round_down_nicely(SHOWN_SHARE / share), STEP)


def round_down_nicely(value):
    """Returns the largest 1, 2 or 5 times a power of ten not above value."""
    power = 10.0 ** math.floor(math.log10(value))
    for leading in (5, 2, 1):
        if leading * power <= value * (1 + 1e-12):
            return float(f"{leading * power:.12g}")
    return power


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


def rotation_of(angles):
    """Returns the matrix of turning about x, then y, then z by angles in degrees."""
    ax, ay, az = (math.radians(angle) for angle in angles)
    cx, sx, cy, sy, cz, sz = (math.cos(ax), math.sin(ax), math.cos(ay), math.sin(ay),
                              math.cos(az), math.sin(az))
    return ((cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx),
            (sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx),
            (-sy, cy * sx, cy * cx))


def fitting_scale(frame, faces_before, faces_after, rotation):
    """Returns the largest settable scale at which the box of every shape of the swing, turned
    as the settings turn it about the centre, fits the view and its depth range."""
    low, high = swing_box(frame, faces_before, faces_after)
    angles = tuple(round(angle, 6) for angle in frame.angles)
    turned = rotation_of(angles)
    reach = [0.0, 0.0, 0.0]
    for corner in box_corners(low, high):
        offset = tuple(c - m for c, m in zip(corner, frame.centre))
        for axis in range(3):
            reach[axis] = max(reach[axis], abs(sum(r * o for r, o in zip(turned[axis], offset))))
    limits = []
    if max(reach[0], reach[1]) > 0:
        limits.append(VIEW_HALF * FILL / max(reach[0], reach[1]))
    if reach[2] > 0:
        limits.append(DEPTH_HALF / reach[2])
    if not limits:
        return 1.0
    scale = math.floor(min(limits) / STEP) * STEP
    if scale < STEP:
        raise FramingFailure(f"the model is {diagonal(low, high):.6g} units across, too large for"
                             " the viewer's scale of six decimals; convert it to larger units")
    return float(f"{scale:.6f}")


def swing_box(frame, faces_before, faces_after):
    """Returns the box of every shape of the swing: the model moved by deltap times its
    displacement to both sides."""
    if frame.static or frame.largest_displacement == 0.0:
        return frame.low, frame.high
    before = corner_array(faces_before)
    move = frame.deltap * (before - corner_array(faces_after))
    low = numpy_min(before - move, before + move)
    high = numpy_max(before - move, before + move)
    return low, high


def numpy_min(a, b):
    return tuple(float(min(x, y)) for x, y in zip(a.min(axis=(0, 1)), b.min(axis=(0, 1))))


def numpy_max(a, b):
    return tuple(float(max(x, y)) for x, y in zip(a.max(axis=(0, 1)), b.max(axis=(0, 1))))


def box_corners(low, high):
    return [(x, y, z) for x in (low[0], high[0]) for y in (low[1], high[1])
            for z in (low[2], high[2])]


def settable(value):
    """Returns value as the settings keep it, never exactly 0, which the viewer takes as
    `automatic` (the mean corner instead of the centre)."""
    rounded = round(value, 6)
    if rounded == 0.0:
        return STEP if value >= 0 else -STEP
    return rounded


def normalised(vector):
    length = math.sqrt(sum(v * v for v in vector))
    return tuple(v / length for v in vector)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def frame_text(frame, before_dxf, after_dxf, title):
    """Returns the settings file of frame, each line with a comment on what it does."""
    ax, ay, az = frame.angles
    px, py, pz = frame.positiond
    cx, cy, cz = frame.centre
    scale_value = "automatic" if VIEWER_FITS_ITSELF else number(frame.scale)
    deltap_value = "automatic" if VIEWER_FITS_ITSELF and not frame.static else number(frame.deltap)
    if frame.static:
        deltap_note = "the model stands still"
    elif frame.largest_displacement == 0.0:
        deltap_note = "nothing moves: the two models are the same"
    else:
        deltap_note = (f"amplify the displacements (largest {frame.largest_displacement:.6g}"
                       " units)")
    lines = []
    if title:
        lines.append(f"# {' '.join(title.splitlines())}")
    lines += [
        f"# Written by quilmar_import for a model from ({', '.join(f'{v:.6g}' for v in frame.low)})"
        f" to ({', '.join(f'{v:.6g}' for v in frame.high)}).",
        f"dxf_nonallaxis {quoted(before_dxf)}  # the model before deformation",
        f"dxf_allaxis    {quoted(after_dxf)}  # the model after deformation",
        f"cycle       {CYCLE}  # seconds per swing",
        f"deltap      {deltap_value}  # {deltap_note}",
        f"scale       {scale_value}  # fits the whole swing into the window",
        f"positiond_x {number(px)}  # turn about the centre of the model's box,"
        f" x {cx:.6g}",
        f"positiond_y {number(py)}  # ... y {cy:.6g}",
        f"positiond_z {number(pz)}  # ... z {cz:.6g}, minus the 5 of the viewer's eye",
        f"angle_x     {number(ax)}  # a three-quarter view from x, -y and +z, z up",
        f"angle_y     {number(ay)}",
        f"angle_z     {number(az)}",
        "aviout      on  # save the frames of one swing as BMP files (off: only watch)",
        "avi_start   0  # seconds",
        f"avi_end     {CYCLE}",
    ]
    return "\n".join(lines) + "\n"


def number(value):
    """Returns value as a settings expression: six decimals, no exponent, a minus as a sign."""
    text = f"{value:.6f}".rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def quoted(path):
    """Returns a path as a settings value: quoted when it holds a blank, which would otherwise be
    dropped."""
    return f'"{path}"' if any(blank in path for blank in " \t") else path


def write_text(path, text):
    """Writes text to path beside its final name and renames it, so a failure leaves an earlier
    file as it was."""
    target = os.path.realpath(path)
    descriptor, temporary = tempfile.mkstemp(prefix=f".{os.path.basename(target)}.",
                                             suffix=".part", dir=os.path.dirname(target))
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8", newline="\n") as stream:
            stream.write(text)
        os.chmod(temporary, 0o666 & ~current_umask())
        os.replace(temporary, target)
    except BaseException:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask
