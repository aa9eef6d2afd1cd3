"""The conversion of CAD drawings and mesh files: IN OUT.dxf, or a checked --pair, with an optional
settings file. main_drawing(options, fast_reader) returns the exit status."""

import contextlib
import math
import os
import sys
import tempfile

from . import framing, inputs, output, registry
from .cad import fast
from .model import PROG, ImportFailure, Progress, failure


def main_drawing(options, fast_reader):
    progress = Progress(sys.stderr)
    try:
        result = convert(options, progress, fast_reader)
    except (ImportFailure, output.WriteFailure) as error:
        progress.finish()
        return failure(error)
    except MemoryError:
        progress.finish()
        sys.stderr.write(f"{PROG}: the models are too large for the memory at hand\n")
        return 1
    progress.finish()
    written, notes = report(options, *result)
    for line in written:
        print(line)
    sys.stdout.flush()
    for line in notes:
        sys.stderr.write(f"{PROG}: {line}\n")
    return 0


def convert(options, progress, fast_reader):
    """Reads, checks, shifts, frames and writes; returns (models, frame, shift, notes)."""
    inputs_, outputs, settings = options["inputs"], options["outputs"], options["settings"]
    for path in inputs_:
        inputs.check_input(path)
    inputs.check_outputs(inputs_, outputs + ([settings] if settings else []))
    if settings:
        try:
            framing.check_names(settings, [settings_path(out, settings) for out in outputs])
        except ValueError as error:
            raise ImportFailure(str(error))
    with output.Workspace() as workspace, work_folder(workspace, outputs[0]) as workdir:
        return convert_in(options, progress, workdir, fast_reader, workspace)


def work_folder(workspace, output_path):
    """The folder for the fast reader's files: the run's work folder beside the first output, so
    that its plain DXF becomes the output by a rename; else (a device, say) one in $TMPDIR."""
    try:
        return contextlib.nullcontext(workspace.folder_for(output_path))
    except OSError:
        return tempfile.TemporaryDirectory(prefix="quilmar_import.")


def convert_in(options, progress, workdir, fast_reader, workspace):
    """convert, with the fast reader's files kept in workdir."""
    inputs_, outputs, settings = options["inputs"], options["outputs"], options["settings"]
    models = read_models(inputs_, options, progress, workdir, fast_reader)
    import numpy

    notes = []
    if len(models) == 2:
        check_pair(inputs_, models)
        if numpy.array_equal(numpy.asarray(models[0].faces), numpy.asarray(models[1].faces)):
            notes.append(f"warning: {inputs_[0]} and {inputs_[1]} hold the same shape; nothing will"
                         " move in the viewer")
    shift = recentre(models) if options["recentre"] else None
    after = models[-1].faces
    frame = framing.frame_of(models[0].faces, after, static=len(models) == 1)
    files = [(out, model.writable or model.faces) for out, model in zip(outputs, models)]
    if settings:
        before_dxf, after_dxf = (settings_path(out, settings) for out in (outputs[0], outputs[-1]))
        text = framing.frame_text(frame, before_dxf, after_dxf, title=None)
        files.append((settings, output.Text(text)))
    output.write_all(files, progress.writing, workspace)
    return models, frame, shift, notes


def reading_kind(path):
    """MESH or CAD: the reader an input of the drawing command line goes to."""
    form = registry.identify(path) if os.path.isfile(path) else registry.by_suffix(path)
    return registry.MESH if form is not None and registry.MESH in form.kinds else registry.CAD


def read_models(paths, options, progress, workdir, fast_reader):
    """Returns the Models of the inputs, each from the reader its kind needs: the fast reader
    (all inputs at once) for the DXF files it takes, else the library."""
    readings = {}
    for number, path in enumerate(paths):
        if (fast_reader and not options["library"] and not options["layers"]
                and os.path.isfile(path) and reading_kind(path) == registry.CAD):
            inputs.check_memory(path, fast.BYTES_PER_BYTE)
            progress.reading(path)
            readings[number] = fast.start(path, fast_reader, workdir, number)
    if readings:
        import numpy  # noqa: F401  loaded while the fast reader runs, not after it
    try:
        models = []
        for number, path in enumerate(paths):
            model = fast.finish(readings.pop(number)) if number in readings else None
            models.append(model or read_model(path, options, progress))
        return models
    finally:
        for reading in readings.values():
            fast.stop(reading)


def read_model(path, options, progress):
    """Returns the Model of one input read by the mesh library or the DXF library."""
    inputs.check_memory(path)
    if reading_kind(path) == registry.MESH:
        from .mesh import reader
        return reader.read_model(path, options["layers"], progress)
    from .cad import dxf

    dxf.load_library()
    return dxf.read_model(path, options["layers"], progress)


def recentre(models):
    """Shifts every model by the centre of the first one's box, rounded to a tenth of the box's
    size in a power of ten so the shift reads plainly; returns the shift."""
    import numpy

    low, high = framing.box_of(models[0].faces)
    size = framing.diagonal(low, high)
    unit = 10.0 ** math.floor(math.log10(size / 10)) if size > 0 else 0.0
    shift = tuple(round((a + b) / 2 / unit) * unit if unit else (a + b) / 2
                  for a, b in zip(low, high))
    shift = tuple(float(f"{value:.12g}") for value in shift)
    for model in models:
        if model.writable is not None:
            model.faces = model.faces - numpy.array(shift)
            model.writable.shift = shift
        else:
            model.faces = [tuple((x - shift[0], y - shift[1], z - shift[2]) for x, y, z in corners)
                           for corners in model.faces]
    return shift


def settings_path(output_path, settings):
    """Returns output as the settings file names it: as given when the settings lie in the
    current folder, where the viewer is run, else absolute."""
    here = os.path.dirname(os.path.abspath(settings)) == os.getcwd()
    return output_path if here else os.path.abspath(output_path)


def report(options, models, frame, shift, notes):
    """Returns the lines for standard output (one per written output) and the summary lines for
    standard error."""
    written = []
    for path, out, model in zip(options["inputs"], options["outputs"], models):
        if os.path.isfile(out):
            count = len(model.faces)
            written.append(f"{out}: {count} face{'' if count == 1 else 's'} from {path}"
                           f"{model.left_out_notes()}")
    count = len(models[0].faces)
    lines = [f"{options['inputs'][0]}: {count} face{'' if count == 1 else 's'}, box"
             f" {point(frame.low)} to {point(frame.high)}, centre {point(frame.centre)}"]
    if len(models) == 2:
        lines.append(f"largest displacement {frame.largest_displacement:.6g}")
    if shift is not None:
        lines.append(f"written shifted by {point(tuple(-v for v in shift))} (--recentre); add"
                     f" {point(shift)} for the true coordinates")
    else:
        drift = float_drift(frame)
        if drift:
            lines.append(drift)
    lines += notes
    if options["settings"]:
        lines.append(f"{options['settings']}: settings written; run: quilmar {options['settings']}")
    else:
        shown = ("scale automatic shows" if frame.still() else
                 "scale automatic and deltap automatic show")
        lines.append(f"in the viewer: {shown} it whole, turning about its centre;"
                     " --settings FILE writes such a settings file")
    return written, lines


def float_drift(frame):
    """Returns a warning when the viewer's single-precision centre moves the model visibly."""
    size = framing.diagonal(frame.low, frame.high)
    far = max(abs(value) for value in frame.centre)
    step = math.ulp(far) * 2 ** 29 if far else 0.0  # a float keeps 24 of a double's 53 bits
    if size > 0 and step > size * 1e-3:
        return (f"warning: the model lies {far:.3g} from the origin, where the viewer keeps it"
                f" to {step:.3g} units (it is {size:.3g} across); --recentre writes it about the"
                " origin")
    return None


def point(values):
    return "(" + ", ".join(f"{value:.6g}" for value in values) + ")"


def check_pair(paths, models):
    import numpy

    before, after = models
    if len(before.faces) != len(after.faces):
        raise ImportFailure(f"{paths[0]} holds {len(before.faces)} faces but {paths[1]} holds"
                            f" {len(after.faces)}; the two models must have the same faces"
                            " in the same order")
    differ = numpy.flatnonzero(numpy.asarray(before.counts) != numpy.asarray(after.counts))
    if len(differ):
        first = int(differ[0])
        raise ImportFailure(f"face {first + 1} has {before.counts[first]} corners in {paths[0]} but"
                            f" {after.counts[first]} in {paths[1]}; the two models must have the"
                            " same faces in the same order")
