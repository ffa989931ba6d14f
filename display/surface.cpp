#include "display/surface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

const Pen WHITE_PEN{PIXEL_WHITE};
const Pen BLACK_PEN{PIXEL_BLACK};
const Brush WHITE_BRUSH{PIXEL_WHITE};
const Brush LTGRAY_BRUSH{pixel_rgb(192, 192, 192)};

namespace {

// Refuses sizes whose pixel count would not fit the index arithmetic.
bool size_ok(int32_t width, int32_t height) {
    return width >= 0 && height >= 0 && static_cast<int64_t>(width) * height <= (int64_t{1} << 30);
}

// A picture coordinate as a buffer one, kept in 32 bits.
int32_t buffer_x(const Surface& surface, int64_t x) {
    return static_cast<int32_t>(std::clamp<int64_t>(x - surface.offset_x, INT32_MIN, INT32_MAX));
}
int32_t buffer_y(const Surface& surface, int64_t y) {
    return static_cast<int32_t>(std::clamp<int64_t>(y - surface.offset_y, INT32_MIN, INT32_MAX));
}

bool inside(const Surface& surface, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < surface.width && y < surface.height;
}

Pixel& at(Surface& surface, int32_t x, int32_t y) { return surface.pixels[static_cast<size_t>(y) * surface.width + x]; }

// Fills the pixels x0..x1-1 of row y, clipped.
void span(Surface& surface, int32_t y, int32_t x0, int32_t x1, Pixel color) {
    if (y < 0 || y >= surface.height)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, surface.width);
    if (x0 < x1)
        std::fill_n(&at(surface, x0, y), x1 - x0, color);
}

}  // namespace

bool surface_rect_empty(const SurfaceRect& rect) { return rect.width <= 0 || rect.height <= 0; }

SurfaceRect surface_rect_union(const SurfaceRect& a, const SurfaceRect& b) {
    if (surface_rect_empty(a))
        return surface_rect_empty(b) ? SurfaceRect{0, 0, 0, 0} : b;
    if (surface_rect_empty(b))
        return a;
    // In 64 bits: a rectangle far off the surface must not wrap around.
    const int64_t left = std::min<int64_t>(a.x, b.x);
    const int64_t top = std::min<int64_t>(a.y, b.y);
    const int64_t right = std::max<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
    const int64_t bottom = std::max<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
    auto narrow = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {narrow(left), narrow(top), narrow(right - left), narrow(bottom - top)};
}

SurfaceRect surface_rect_clip(const Surface& surface, const SurfaceRect& rect) {
    if (surface_rect_empty(rect))
        return {0, 0, 0, 0};
    const int64_t left = std::max<int64_t>(rect.x, surface.offset_x);
    const int64_t top = std::max<int64_t>(rect.y, surface.offset_y);
    const int64_t right = std::min<int64_t>(int64_t{rect.x} + rect.width, int64_t{surface.offset_x} + surface.width);
    const int64_t bottom = std::min<int64_t>(int64_t{rect.y} + rect.height, int64_t{surface.offset_y} + surface.height);
    if (right <= left || bottom <= top)
        return {0, 0, 0, 0};
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

std::unique_ptr<Surface> surface_create(int32_t width, int32_t height, Pixel fill) {
    if (!size_ok(width, height))
        return nullptr;
    std::unique_ptr<Surface> surface(new (std::nothrow) Surface{});
    if (!surface)
        return nullptr;
    if (!surface_resize(*surface, width, height, fill))
        return nullptr;
    surface->pen = &BLACK_PEN;
    surface->brush = &WHITE_BRUSH;
    surface->current_x = 0;
    surface->current_y = 0;
    return surface;
}

bool surface_resize(Surface& surface, int32_t width, int32_t height, Pixel fill) {
    if (!size_ok(width, height))
        return false;
    try {
        std::vector<Pixel> pixels(static_cast<size_t>(width) * height, fill);
        surface.pixels.swap(pixels);
    } catch (const std::bad_alloc&) {
        return false;
    }
    surface.width = width;
    surface.height = height;
    return true;
}

Pixel surface_pixel(const Surface& surface, int32_t px, int32_t py) {
    const int32_t x = buffer_x(surface, px);
    const int32_t y = buffer_y(surface, py);
    if (!inside(surface, x, y))
        return 0;
    return surface.pixels[static_cast<size_t>(y) * surface.width + x];
}

void surface_set_pixel(Surface& surface, int32_t px, int32_t py, Pixel color) {
    const int32_t x = buffer_x(surface, px);
    const int32_t y = buffer_y(surface, py);
    if (inside(surface, x, y))
        at(surface, x, y) = color;
}

void surface_select_pen(Surface& surface, const Pen& pen) { surface.pen = &pen; }

void surface_select_brush(Surface& surface, const Brush& brush) { surface.brush = &brush; }

void surface_fill_rect(Surface& surface, int32_t left, int32_t top, int32_t right, int32_t bottom, const Brush& brush) {
    left = buffer_x(surface, left);
    right = buffer_x(surface, right);
    top = buffer_y(surface, top);
    bottom = buffer_y(surface, bottom);
    top = std::max(top, 0);
    bottom = std::min(bottom, surface.height);
    for (int32_t y = top; y < bottom; ++y)
        span(surface, y, left, right, brush.color);
}

SurfaceRect surface_fill(Surface& surface, int64_t left, int64_t top, int64_t right, int64_t bottom, Pixel color) {
    left = std::max<int64_t>(left, surface.offset_x);
    top = std::max<int64_t>(top, surface.offset_y);
    right = std::min<int64_t>(right, int64_t{surface.offset_x} + surface.width);
    bottom = std::min<int64_t>(bottom, int64_t{surface.offset_y} + surface.height);
    if (left >= right || top >= bottom)
        return {0, 0, 0, 0};
    for (int64_t y = top; y < bottom; ++y)
        std::fill_n(surface.pixels.begin() + (y - surface.offset_y) * surface.width + (left - surface.offset_x),
                    right - left, color);
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
            static_cast<int32_t>(bottom - top)};
}

void surface_move_to(Surface& surface, int32_t x, int32_t y) {
    surface.current_x = x;
    surface.current_y = y;
}

void surface_line_to(Surface& surface, int32_t x, int32_t y) {
    // Bresenham over 64-bit differences, so lines between far-apart points
    // cannot overflow; the end point is not drawn.
    const int64_t ox = surface.offset_x;
    const int64_t oy = surface.offset_y;
    int64_t cx = surface.current_x;
    int64_t cy = surface.current_y;
    const int64_t dx = std::llabs(x - cx);
    const int64_t dy = -std::llabs(y - cy);
    const int64_t sx = cx < x ? 1 : -1;
    const int64_t sy = cy < y ? 1 : -1;
    int64_t error = dx + dy;
    const Pixel color = surface.pen ? surface.pen->color : PIXEL_BLACK;
    while (cx != x || cy != y) {
        const int64_t bx = cx - ox;
        const int64_t by = cy - oy;
        if (bx >= 0 && by >= 0 && bx < surface.width && by < surface.height)
            at(surface, static_cast<int32_t>(bx), static_cast<int32_t>(by)) = color;
        const int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            cx += sx;
        }
        if (twice <= dx) {
            error += dx;
            cy += sy;
        }
    }
    surface.current_x = x;
    surface.current_y = y;
}

// The ellipse: a pixel of the w x h box belongs to it when its centre lies
// inside the ellipse that touches the box's sides. Every row keeps at least
// its centre pixel(s) and the middle row(s) span the whole width, so the
// shape touches all four sides of the box even when it is very thin. All
// offsets are multiples of one half, exact in double, so the shape is
// mirror-symmetric in both axes. The outline is every shape pixel with a
// 4-neighbour outside the shape.
//
//   13 x 13:   ....#####....
//              ..#########..
//              .###########.
//              .###########.
//              #############
//                   ...
void surface_ellipse(Surface& surface, int32_t picture_left, int32_t picture_top, int32_t right, int32_t bottom) {
    const int32_t left = buffer_x(surface, picture_left);
    const int32_t top = buffer_y(surface, picture_top);
    right = buffer_x(surface, right);
    bottom = buffer_y(surface, bottom);
    const int64_t w = static_cast<int64_t>(right) - left;
    const int64_t h = static_cast<int64_t>(bottom) - top;
    if (w <= 0 || h <= 0)
        return;
    const double a = static_cast<double>(w) / 2;
    const double b = static_cast<double>(h) / 2;
    const int64_t half = (w + 1) / 2;              // columns left of the centre line, a centre column included
    const double base = (w % 2 == 0) ? 0.5 : 0.0;  // offset of the innermost of them

    // The number of shape pixels of row j on each side of the centre line
    // (a centre column counted on both), or 0 for a row outside the box.
    auto reach = [&](int64_t j) -> int64_t {
        if (j < 0 || j >= h)
            return 0;
        const double y = static_cast<double>(j) + 0.5 - b;
        if (y >= -0.5 && y <= 0.5)
            return half;
        const double limit = a * a * (1.0 - (y * y) / (b * b));
        if (limit < base * base)
            return 1;
        int64_t n = static_cast<int64_t>(std::sqrt(limit) - base) + 1;
        n = std::clamp<int64_t>(n, 1, half);
        // Settle rounding of the square root against the exact test.
        auto fits = [&](int64_t m) {
            const double x = base + static_cast<double>(m);
            return x * x <= limit;
        };
        while (n < half && fits(n))
            ++n;
        while (n > 1 && !fits(n - 1))
            --n;
        return n;
    };

    // Only visible rows are drawn; the shape is still that of the whole box.
    const int64_t j_first = std::max<int64_t>(0, -static_cast<int64_t>(top));
    const int64_t j_end = std::min<int64_t>(h, static_cast<int64_t>(surface.height) - top);
    if (j_first >= j_end)
        return;
    const int64_t i_first = std::max<int64_t>(0, -static_cast<int64_t>(left));
    const int64_t i_end = std::min<int64_t>(w, static_cast<int64_t>(surface.width) - left);
    if (i_first >= i_end)
        return;

    const Pixel fill = surface.brush ? surface.brush->color : PIXEL_WHITE;
    const Pixel outline = surface.pen ? surface.pen->color : PIXEL_BLACK;
    int64_t above = reach(j_first - 1);
    int64_t here = reach(j_first);
    for (int64_t j = j_first; j < j_end; ++j) {
        const int64_t below = reach(j + 1);
        // Row j covers columns half - here .. w - 1 - (half - here); a pixel
        // is on the outline when it ends its row or the row above or below
        // does not cover its column.
        const int64_t begin = half - here;
        const int64_t end = w - begin;
        const int64_t inner_above = half - above;  // row above covers [inner_above, w - inner_above)
        const int64_t inner_below = half - below;
        const int64_t from = std::max(begin, i_first);
        const int64_t to = std::min(end, i_end);
        Pixel* row = surface.pixels.data() + (top + j) * surface.width + left;
        for (int64_t i = from; i < to; ++i) {
            const bool edge = i == begin || i == end - 1 || above == 0 || below == 0 || i < inner_above ||
                              i >= w - inner_above || i < inner_below || i >= w - inner_below;
            row[i] = edge ? outline : fill;
        }
        above = here;
        here = below;
    }
}

void surface_blit(Surface& destination, int32_t x, int32_t y, int32_t width, int32_t height, const Surface& source,
                  int32_t sx, int32_t sy, RasterOp op) {
    // Clip the block against both surfaces, in 64 bits.
    int64_t dx0 = int64_t{x} - destination.offset_x, dy0 = int64_t{y} - destination.offset_y;
    int64_t sx0 = int64_t{sx} - source.offset_x, sy0 = int64_t{sy} - source.offset_y;
    int64_t w = width, h = height;
    if (w <= 0 || h <= 0)
        return;
    auto clip_low = [&](int64_t& d, int64_t& s, int64_t& n) {
        const int64_t cut = std::max<int64_t>({0, -d, -s});
        d += cut;
        s += cut;
        n -= cut;
    };
    clip_low(dx0, sx0, w);
    clip_low(dy0, sy0, h);
    w = std::min({w, destination.width - dx0, source.width - sx0});
    h = std::min({h, destination.height - dy0, source.height - sy0});
    if (w <= 0 || h <= 0)
        return;

    // A transfer within one surface copies the source block first, so that
    // overlapping blocks combine with the pixels as they were.
    std::vector<Pixel> copy;
    const Pixel* src = source.pixels.data();
    size_t src_stride = static_cast<size_t>(source.width);
    if (&destination == &source) {
        copy.resize(static_cast<size_t>(w * h));
        for (int64_t r = 0; r < h; ++r)
            std::copy_n(src + (sy0 + r) * src_stride + sx0, w, copy.data() + r * w);
        src = copy.data();
        src_stride = static_cast<size_t>(w);
        sx0 = 0;
        sy0 = 0;
    }
    for (int64_t r = 0; r < h; ++r) {
        const Pixel* from = src + (sy0 + r) * src_stride + sx0;
        Pixel* to = destination.pixels.data() + (dy0 + r) * destination.width + dx0;
        switch (op) {
        case RasterOp::Copy:
            std::copy_n(from, w, to);
            break;
        case RasterOp::And:
            for (int64_t i = 0; i < w; ++i)
                to[i] &= from[i];
            break;
        case RasterOp::Or:
            for (int64_t i = 0; i < w; ++i)
                to[i] |= from[i];
            break;
        }
    }
}
