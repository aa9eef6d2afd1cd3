# The peer's side of the capture benches, run by pvbatch: a VTU with a point vector DISP, shown
# as a shaded surface coloured by |DISP| and warped by it over one swing, one PNG a frame.
# pvbatch peer_render.py MODEL.vtu OUTDIR WIDTHxHEIGHT FRAMES [angle_x]
import math
import sys

from paraview.simple import (ColorBy, GetActiveViewOrCreate, GetDisplayProperties, Render,
                             ResetCamera, SaveScreenshot, Show, WarpByVector,
                             XMLUnstructuredGridReader)

model, out, size, frames = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
width, height = (int(v) for v in size.split("x"))
reader = XMLUnstructuredGridReader(FileName=[model])
reader.UpdatePipeline()
info = reader.GetDataInformation()
bounds = info.GetBounds()
extent = max(bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4])
largest = reader.PointData["DISP"].GetRange(-1)[1] or 1.0
# The swing's largest excursion a tenth of the model, as the automatic scale does.
amplitude = 0.1 * extent / largest
warp = WarpByVector(Input=reader, Vectors=["POINTS", "DISP"], ScaleFactor=0.0)
view = GetActiveViewOrCreate("RenderView")
view.ViewSize = [width, height]
view.OrientationAxesVisibility = 0
display = Show(warp, view)
display.SetRepresentationType("Surface")
ColorBy(display, ("POINTS", "DISP", "Magnitude"))
display.RescaleTransferFunctionToDataRange(True, False)
view.CameraPosition = [0.0, -1.0, 1.0]
view.CameraFocalPoint = [0.0, 0.0, 0.0]
view.CameraViewUp = [0.0, 0.0, 1.0]
ResetCamera(view)
for i in range(frames):
    warp.ScaleFactor = amplitude * math.sin(2.0 * math.pi * i / frames)
    Render(view)
    SaveScreenshot(f"{out}/frame_{i:05d}.png", view, ImageResolution=[width, height])
