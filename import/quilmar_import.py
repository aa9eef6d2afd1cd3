#!/usr/bin/python3
# quilmar_import: turns the faces of CAD drawings and mesh files into the plain 3DFACE DXF form
# that quilmar reads; --pair converts a before/after pair and checks it, --settings frames it.
"""Convert CAD drawings and mesh files into the plain 3DFACE DXF form that quilmar reads.

usage: quilmar_import [OPTION]... IN OUT.dxf
       quilmar_import [OPTION]... --pair BEFORE AFTER OUTBEFORE.dxf OUTAFTER.dxf
       quilmar_import [--mode N | --step N] [--field NAME] [--settings FILE]
                      RESULTS BEFORE.dxf AFTER.dxf
       quilmar_import --list RESULTS

RESULTS is a solver's results file (CalculiX .frd, VTU/VTK, Gmsh .msh, MED, XDMF, Exodus II):
the pair holds its outer surface at the node positions and moved by the chosen displacement.
`quilmar_import --help RESULTS` (a results file that exists) and the manual's section SOLVER
RESULTS explain these options.

IN is a DXF file of any version (ASCII or binary) or a mesh file (STL, OBJ, PLY, OFF). From DXF,
faces are taken in file order from what CAD programs show as surfaces: 3DFACE, SOLID and TRACE,
POLYFACE polylines, polygon meshes, MESH, REGION (where it is made of flat faces) and lines,
polylines, circles and arcs with a thickness (their walls), also from blocks placed by INSERT
and MINSERT. An entity that cannot be taken is skipped and named in the summary; solid-model
bodies (3DSOLID, BODY, SURFACE) are counted, as they need the CAD program's kernel to mesh. A
triangle is written with its fourth corner equal to the third; a face of more than four corners
is split into a fan of triangles.

options:
  --layer NAME     take only faces on layer NAME (repeatable; names compare without regard to
                   case). A face inside a block that lies on layer 0 counts as on the layer of
                   its INSERT, as CAD programs show it; a face on any other layer keeps its own.
  --pair           convert BEFORE and AFTER, and write them only when both hold the same number
                   of faces with the same corner counts in the same order.
  --settings FILE  also write a settings file for quilmar that shows the whole model turning
                   about its centre, with the displacements amplified to be seen.
  --recentre       write the models shifted so that the centre of the (first) model's box lies
                   near the origin, which the viewer needs for models far from it.
  --library        read DXF files with the DXF library even where the fast reader could.
  -h, --help       show this text and exit.
  --version        show the version and exit.

The summary (faces, the model's box and centre, the largest displacement, what was left out)
goes to standard error; each written output also gets its line on standard output. On a
terminal, a long import shows its progress on standard error.
Exit status: 0 when every output was written, 1 when an input could not be converted or the
pair does not match (no output is written then), 2 for a wrong command line.
"""

import importlib.util
import math
import os
import sys
import tempfile

PROGRAM_DIR = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(PROGRAM_DIR, "..", "share", "quilmar", "python"))
sys.path.insert(0, PROGRAM_DIR)
# These modules lie beside this file in the build tree and under share/quilmar/python when
# installed.
import quilmar_fast  # noqa: E402
import quilmar_framing  # noqa: E402
import quilmar_inputs  # noqa: E402
import quilmar_output  # noqa: E402
from quilmar_model import PROG, ImportFailure, Progress, UsageError, failure, usage_failure  # noqa: E402


def main(argv):
    # The version is the tool set's, whatever kind of file is named beside it.
    if "--version" in (argv[: argv.index("--")] if "--" in argv else argv):
        sys.stdout.write(f"{PROG} {version()}\n")
        return 0
    if results_input(argv) and importlib.util.find_spec("quilmar_results") is not None:
        import quilmar_results
        return quilmar_results.main_results(argv)
    try:
        options = parse_command_line(argv)
    except UsageError as error:
        return usage_failure(error)
    if options == "help":
        sys.stdout.write(__doc__.split("\n", 2)[2])
        return 0
    progress = Progress(sys.stderr)
    try:
        result = convert(options, progress)
    except (ImportFailure, quilmar_output.WriteFailure) as error:
        progress.finish()
        return failure(error)
    except MemoryError:
        progress.finish()
        sys.stderr.write(f"{PROG}: the models are too large for the memory at hand\n")
        return 1
    progress.finish()
    report(options, *result)
    return 0


def convert(options, progress):
    """Reads, checks, shifts, frames and writes; returns (models, frame, shift, notes)."""
    inputs, outputs, settings = options["inputs"], options["outputs"], options["settings"]
    for path in inputs:
        quilmar_inputs.check_input(path)
    quilmar_inputs.check_outputs(inputs, outputs + ([settings] if settings else []))
    with work_folder(outputs[0]) as workdir:
        return convert_in(options, progress, workdir)


def work_folder(output):
    """Returns a temporary folder for the fast reader's files, beside the first output when it
    can be made there, so that its plain DXF can become the output by a rename."""
    try:
        return tempfile.TemporaryDirectory(prefix=".quilmar_import.",
                                           dir=os.path.dirname(os.path.realpath(output)))
    except OSError:
        return tempfile.TemporaryDirectory(prefix="quilmar_import.")


def convert_in(options, progress, workdir):
    """convert, with the fast reader's files kept in workdir."""
    inputs, outputs, settings = options["inputs"], options["outputs"], options["settings"]
    models = read_models(inputs, options, progress, workdir)
    import numpy

    notes = []
    if len(models) == 2:
        check_pair(inputs, models)
        if numpy.array_equal(numpy.asarray(models[0].faces), numpy.asarray(models[1].faces)):
            notes.append(f"warning: {inputs[0]} and {inputs[1]} hold the same shape; nothing will"
                         " move in the viewer")
    shift = recentre(models) if options["recentre"] else None
    after = models[-1].faces
    frame = quilmar_framing.frame_of(models[0].faces, after, static=len(models) == 1)
    text = None
    if settings:
        before_dxf, after_dxf = (settings_path(out, settings) for out in (outputs[0], outputs[-1]))
        text = quilmar_framing.frame_text(frame, before_dxf, after_dxf, title=None)
    quilmar_output.write_all([(out, model.writable or model.faces)
                              for out, model in zip(outputs, models)], progress.writing)
    if text is not None:
        progress.writing(settings)
        try:
            quilmar_framing.write_text(settings, text)
        except OSError as error:
            raise ImportFailure(f"{settings}: cannot write: {error.strerror or error}")
    return models, frame, shift, notes


def read_models(inputs, options, progress, workdir):
    """Returns the Models of the inputs, each from the reader its kind needs: the fast reader
    (all inputs at once) for the DXF files it takes, else the library."""
    import quilmar_mesh

    tool = quilmar_fast.find_tool(PROGRAM_DIR)
    readings = {}
    for number, path in enumerate(inputs):
        if (tool and not options["library"] and not options["layers"] and os.path.isfile(path)
                and not quilmar_mesh.is_mesh_file(path)):
            quilmar_inputs.check_memory(path, quilmar_fast.BYTES_PER_BYTE)
            progress.reading(path)
            readings[number] = quilmar_fast.start(path, tool, workdir, number)
    if readings:
        import numpy  # noqa: F401  loaded while the fast reader runs, not after it
    try:
        models = []
        for number, path in enumerate(inputs):
            model = quilmar_fast.finish(readings.pop(number)) if number in readings else None
            models.append(model or read_model(path, options, progress))
        return models
    finally:
        for reading in readings.values():
            quilmar_fast.stop(reading)


def read_model(path, options, progress):
    """Returns the Model of one input read by the mesh library or the DXF library."""
    import quilmar_mesh

    if quilmar_mesh.is_mesh_file(path):
        quilmar_inputs.check_memory(path)
        return quilmar_mesh.read_model(path, options["layers"], progress)
    import quilmar_dxf

    quilmar_inputs.check_memory(path)
    quilmar_dxf.load_library()
    return quilmar_dxf.read_model(path, options["layers"], progress)


def recentre(models):
    """Shifts every model by the centre of the first one's box, rounded to a tenth of the box's
    size in a power of ten so the shift reads plainly; returns the shift."""
    import numpy

    low, high = quilmar_framing.box_of(models[0].faces)
    size = quilmar_framing.diagonal(low, high)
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


def settings_path(output, settings):
    """Returns output as the settings file names it: as given when the settings lie in the
    current folder, where the viewer is run, else absolute."""
    here = os.path.dirname(os.path.abspath(settings)) == os.getcwd()
    return output if here else os.path.abspath(output)


def report(options, models, frame, shift, notes):
    """Prints each output's line on standard output and the summary on standard error."""

    for path, out, model in zip(options["inputs"], options["outputs"], models):
        if os.path.isfile(out):
            count = len(model.faces)
            print(f"{out}: {count} face{'' if count == 1 else 's'} from {path}"
                  f"{model.left_out_notes()}")
    sys.stdout.flush()
    count = len(models[0].faces)
    lines = [f"{options['inputs'][0]}: {count} face{'' if count == 1 else 's'}, box {point(frame.low)} to"
             f" {point(frame.high)}, centre {point(frame.centre)}"]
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
    for line in lines:
        sys.stderr.write(f"{PROG}: {line}\n")


def float_drift(frame):
    """Returns a warning when the viewer's single-precision centre moves the model visibly."""

    size = quilmar_framing.diagonal(frame.low, frame.high)
    far = max(abs(value) for value in frame.centre)
    step = math.ulp(far) * 2 ** 29 if far else 0.0  # a float keeps 24 of a double's 53 bits
    if size > 0 and step > size * 1e-3:
        return (f"warning: the model lies {far:.3g} from the origin, where the viewer keeps it"
                f" to {step:.3g} units (it is {size:.3g} across); --recentre writes it about the"
                " origin")
    return None


def point(values):
    return "(" + ", ".join(f"{value:.6g}" for value in values) + ")"


def version():
    try:
        from quilmar_version import VERSION
    except ImportError:
        return "(version unknown)"
    return VERSION


# Solver results (rather than a surface model) are told by these names or first bytes; their
# reader takes the whole command line.
RESULTS_SUFFIXES = (".frd", ".exo", ".e", ".ex2", ".exii", ".vtu", ".vtk", ".msh", ".med",
                    ".xdmf", ".xmf")
RESULTS_MAGIC = (b"CDF\x01", b"CDF\x02", b"\x89HDF\r\n\x1a\n", b"    1C")


def results_input(argv):
    """Returns whether a file named on the command line holds solver results."""
    args = iter(argv)
    for arg in args:
        if arg == "--layer":
            next(args, None)
        elif arg.startswith("-") and arg != "-":
            continue
        elif os.path.isfile(arg):
            if arg.lower().endswith(RESULTS_SUFFIXES):
                return True
            try:
                with open(arg, "rb") as stream:
                    if stream.read(8).startswith(RESULTS_MAGIC):
                        return True
            except OSError:
                pass
    return False


def parse_command_line(argv):
    """Returns the options as a dictionary, or "help"."""
    layers = []
    pair = recentre = library = False
    settings = None
    files = []
    args = iter(argv)
    for arg in args:
        if arg in ("-h", "--help"):
            return "help"
        if arg == "--pair":
            pair = True
        elif arg == "--recentre":
            recentre = True
        elif arg == "--library":
            library = True
        elif arg == "--settings" or arg.startswith("--settings="):
            settings = arg[len("--settings="):] if arg.startswith("--settings=") else next(args, None)
            if not settings:
                raise UsageError("--settings needs a file name")
        elif arg == "--layer" or arg.startswith("--layer="):
            name = arg[len("--layer="):] if arg.startswith("--layer=") else next(args, None)
            if name is None or name == "":
                raise UsageError("--layer needs a layer name")
            layers.append(name)
        elif arg == "--":
            files.extend(args)
        elif arg.startswith("-") and arg != "-":
            raise UsageError(f"unknown option {arg}")
        else:
            files.append(arg)
    wanted = 4 if pair else 2
    if len(files) != wanted:
        shape = "BEFORE AFTER OUTBEFORE.dxf OUTAFTER.dxf" if pair else "IN OUT.dxf"
        raise UsageError(f"expected {shape}, got {len(files)} file name(s)")
    inputs, outputs = files[: wanted // 2], files[wanted // 2 :]
    if pair and os.path.abspath(outputs[0]) == os.path.abspath(outputs[1]):
        raise UsageError("the two outputs must be different files")
    return {"inputs": inputs, "outputs": outputs, "layers": layers, "settings": settings,
            "recentre": recentre, "library": library}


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


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.stderr.write(f"\n{PROG}: interrupted\n")
        sys.exit(130)
