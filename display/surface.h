#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A colour as 0x00RRGGBB, the layout of QImage::Format_RGB32, so a surface
// can be shown without conversion.
using Pixel = uint32_t;

constexpr Pixel PIXEL_BLACK = 0x000000;
constexpr Pixel PIXEL_WHITE = 0xFFFFFF;

inline constexpr Pixel pixel_rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

// A solid pen one pixel wide.
struct Pen {
    Pixel color;
};

// A solid brush.
struct Brush {
    Pixel color;
};

// The stock objects.
extern const Pen WHITE_PEN;       // 255, 255, 255
extern const Pen BLACK_PEN;       // 0, 0, 0
extern const Brush WHITE_BRUSH;   // 255, 255, 255
extern const Brush LTGRAY_BRUSH;  // 192, 192, 192

// A pixel buffer with the drawing state of a device context. Rows are
// stored top first. Drawing outside the buffer is clipped.
//
// A surface can hold a window onto a larger picture: its top-left pixel is
// pixel (offset_x, offset_y) of the picture, and every operation takes
// picture coordinates, so that whoever draws the picture need not know which
// part of it is held (a window showing a part of a large maze). With offset
// 0, the usual case, buffer and picture coordinates are the same.
struct Surface {
    int32_t width;
    int32_t height;
    std::vector<Pixel> pixels;  // width * height, row by row
    const Pen* pen;             // selected pen
    const Brush* brush;         // selected brush
    int32_t current_x;          // current point of move-to and line-to
    int32_t current_y;
    int32_t offset_x = 0;  // the picture pixel of pixels[0]
    int32_t offset_y = 0;
};

// A rectangle of pixels: width x height from its top-left pixel (x, y).
// It is empty when its width or height is 0 or less.
struct SurfaceRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// True when the rectangle holds no pixel.
bool surface_rect_empty(const SurfaceRect& rect);

// The smallest rectangle that holds a and b; an empty one adds nothing, so
// the union of two empty rectangles is empty.
SurfaceRect surface_rect_union(const SurfaceRect& a, const SurfaceRect& b);

// The part of rect that lies on the surface (on the part of the picture it
// holds); empty when none does.
SurfaceRect surface_rect_clip(const Surface& surface, const SurfaceRect& rect);

// Block transfer operations.
enum class RasterOp {
    Copy,  // destination = source
    And,   // destination = destination AND source
    Or,    // destination = destination OR source
};

// Creates a surface of width x height pixels, all of colour fill, with the
// black pen and the white brush selected. Returns null when memory runs out.
std::unique_ptr<Surface> surface_create(int32_t width, int32_t height, Pixel fill = PIXEL_WHITE);

// Gives the surface a new size, all pixels of colour fill. Returns false
// (and keeps the surface) when memory runs out.
bool surface_resize(Surface& surface, int32_t width, int32_t height, Pixel fill = PIXEL_WHITE);

// Reads a pixel; 0 outside the surface.
Pixel surface_pixel(const Surface& surface, int32_t x, int32_t y);

// Sets one pixel.
void surface_set_pixel(Surface& surface, int32_t x, int32_t y, Pixel color);

// Selects the pen for lines and ellipse outlines.
void surface_select_pen(Surface& surface, const Pen& pen);

// Selects the brush for ellipse fills.
void surface_select_brush(Surface& surface, const Brush& brush);

// Fills the rectangle from (left, top) to (right, bottom) with brush, the
// right column and the bottom row excluded.
void surface_fill_rect(Surface& surface, int32_t left, int32_t top, int32_t right, int32_t bottom, const Brush& brush);

// Fills the rectangle of the picture from (left, top) to (right, bottom),
// right and bottom excluded, with color; coordinates of any size (a huge
// maze's picture), the part off the surface left out. Returns the part
// filled, in picture coordinates (empty when none).
SurfaceRect surface_fill(Surface& surface, int64_t left, int64_t top, int64_t right, int64_t bottom, Pixel color);

// Moves the current point.
void surface_move_to(Surface& surface, int32_t x, int32_t y);

// Draws a line with the selected pen from the current point to (x, y), the
// end point itself not drawn, and makes (x, y) the current point.
void surface_line_to(Surface& surface, int32_t x, int32_t y);

// Draws an ellipse inside the box from (left, top) to (right, bottom), right
// and bottom excluded: outlined with the selected pen, filled with the
// selected brush.
void surface_ellipse(Surface& surface, int32_t left, int32_t top, int32_t right, int32_t bottom);

// Combines the width x height block of source at (sx, sy) into destination
// at (x, y) by op.
void surface_blit(Surface& destination, int32_t x, int32_t y, int32_t width, int32_t height, const Surface& source,
                  int32_t sx, int32_t sy, RasterOp op);
