#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/surface.h"

// The scuttel's look. Change it here and run the images target to make the
// files of display/images again.

// Makes the frame sheet: 7 columns by 8 rows of 13 x 13 frames, black
// background, red body, white eye. Rows 0 to 3 turn left from heading r,
// rows 4 to 7 turn right from heading r - 4, 15 degrees per column. Returns
// null when memory runs out.
std::unique_ptr<Surface> art_frames();

// Makes the mask of a frame sheet: black where the sheet is not black, white
// elsewhere. Returns null when memory runs out.
std::unique_ptr<Surface> art_mask(const Surface& frames);

// Makes the About picture, a large scuttel of 100 x 100 pixels. Returns null
// when memory runs out.
std::unique_ptr<Surface> art_about();

// Makes the program's icon, size x size pixels: the About picture's scuttel
// and corn without the field, on a transparent ground. Each pixel is
// 0xAARRGGBB, not premultiplied: the mean colour of the figure within the
// pixel and, as alpha, how much of the pixel it covers. Rows top first.
// Empty when size is below 1.
std::vector<uint32_t> art_icon(int32_t size);

// The same icon as an SVG document, drawn from the same shapes: for the
// hicolor theme's scalable size.
std::string art_icon_svg();

// The heading, in degrees counterclockwise from the right on screen, that
// frame (row, column) of the sheet shows.
int32_t art_frame_angle(int32_t row, int32_t column);
