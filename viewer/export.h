// quilmar --export OUT SETTINGS: the settings' model as a file to share, without a window.
#pragma once

// Runs the start-up's preparation of the model (settings, model files, amplification) and writes
// out in the format its name's suffix registers (.glb, .html). Returns the process status: 0 when
// out was written whole, 1 after a line on standard error when the suffix is not registered, the
// model has nothing to draw or out cannot be written (then out is left as it was). A failed start
// ends the process as the viewer's start-up does.
int export_model(const char* out, const char* settings_path);
