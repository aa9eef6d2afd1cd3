// Start-up of the viewer before the window: the settings intake and the model preparation.
#pragma once

// What the model preparation needs from the settings; the paths are borrowed from conf.
struct StartSettings {
    const char* before;  // dxf_nonallaxis
    const char* after;   // dxf_allaxis
    double deltap;
};

// Reads the settings file at path into conf and copies the view's start values into the state
// variables. Ends the process with status 1 (after one line on standard output) when the
// settings cannot drive a run: cycle 0, or a model path not set.
StartSettings take_settings(const char* path);

// Whether the cycle that conf holds can drive the clock. When not, prints on standard error why,
// naming the settings file at path, the line and value that set cycle and the smallest allowed.
bool cycle_drives_the_clock(const char* path);

// Builds g_faces (centred) and g_DeltaFaces (times deltap) from the two DXF files, through the
// working files in the current directory. Ends the process with status 1 on a file failure.
void prepare_model(const char* before, const char* after, double deltap);
