// Delta DXF: before-minus-after differences of two DXF files of the same structure.
#pragma once

// Writes to outpath the DXF text of before with every non-keyword value replaced by
// atof(before value) - atof(after value). Prints the message and ends the process with
// status 1 when a file cannot be opened, created or fully written.
void makedelta(const char* beforepath, const char* afterpath, const char* outpath);
