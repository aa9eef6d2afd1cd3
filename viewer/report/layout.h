// Where the report look puts things on a frame: the model's area beside the colour bar's panel
// and below the title, and the text sizes. Pure; shared by the framing and the drawing.
#pragma once

struct ReportLayout {
    int label_pixels, title_pixels;  // font sizes
    int model_x, model_y, model_width, model_height;  // the model's area, from the lower left
    // The panel of colour bar, label and triad: the columns right of the model's area.
};

// The layout of a frame of width x height pixels, with a band for the title when titled.
ReportLayout report_layout(int width, int height, bool titled);
