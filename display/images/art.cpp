#include "display/images/art.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t FRAME = 13;
constexpr int32_t COLUMNS = 7;
constexpr int32_t ROWS = 8;

constexpr Pixel RED = pixel_rgb(255, 0, 0);

// Sine and cosine of a multiple of 15 degrees from a table of literals, so
// that the pictures come out the same bit for bit with any maths library.
struct Turn {
    double cos;
    double sin;
};

Turn turn_of(int32_t degrees) {
    static constexpr double SIN[7] = {
        0.0,
        0.25881904510252076,  // 15
        0.5,                  // 30
        0.70710678118654752,  // 45
        0.86602540378443865,  // 60
        0.96592582628906829,  // 75
        1.0,                  // 90
    };
    const int32_t d = ((degrees % 360) + 360) % 360;
    const int32_t quadrant = d / 90;
    const int32_t step = (d % 90) / 15;  // the angle within its quadrant
    const double s = SIN[step];
    const double c = SIN[6 - step];
    switch (quadrant) {
    case 0:
        return {c, s};
    case 1:
        return {-s, c};
    case 2:
        return {-c, -s};
    default:
        return {s, -c};
    }
}

// The creature seen from above, in its own coordinates: u along its heading,
// v to its left, the unit a pixel, the centre of the body at (0, 0): a disc
// 13 across with a wedge of 70 degrees cut out toward +u for the mouth.
//
//   heading 0:   ....#####....
//                ..#########..
//                .#####ww####.      w: the eye, 2 x 2 pixels, left of
//                .#####ww###..         the mouth and a little ahead
//                ##########...
//                ########.....
//                ######.......   <  the mouth
//                        ...
bool in_body(double u, double v) {
    if (u * u + v * v > 6.5 * 6.5)
        return false;
    const bool mouth = u > 0 && (v < 0 ? -v : v) < 0.7 * u;  // tan 35 degrees is 0.7002
    return !mouth;
}

// The eye's centre in the creature's coordinates. On screen it is rounded
// to the nearest pixel corner, and the four pixels around that corner are
// the eye, so that every frame has an eye of the same size.
constexpr double EYE_U = 0.5;
constexpr double EYE_V = 3.5;

}  // namespace

int32_t art_frame_angle(int32_t row, int32_t column) {
    if (row < 4)
        return 90 * row + 15 * column;
    return 90 * (row - 4) - 15 * column;
}

std::unique_ptr<Surface> art_frames() {
    std::unique_ptr<Surface> sheet = surface_create(FRAME * COLUMNS, FRAME * ROWS, PIXEL_BLACK);
    if (!sheet)
        return nullptr;
    for (int32_t row = 0; row < ROWS; ++row) {
        for (int32_t column = 0; column < COLUMNS; ++column) {
            const Turn t = turn_of(art_frame_angle(row, column));
            // Screen y grows downward; the creature's maths is the usual
            // one, y up. Pixel (px, py) has its centre at offset
            // (px - 6, 6 - py) from the body's centre.
            auto screen = [&](double u, double v, double& dx, double& dy) {
                dx = u * t.cos - v * t.sin;
                dy = u * t.sin + v * t.cos;
            };
            double ex = 0, ey = 0;
            screen(EYE_U, EYE_V, ex, ey);
            // The eye's corner in pixel-edge coordinates of the frame.
            const int32_t corner_x = static_cast<int32_t>(std::floor(6.5 + ex + 0.5));
            const int32_t corner_y = static_cast<int32_t>(std::floor(6.5 - ey + 0.5));
            for (int32_t py = 0; py < FRAME; ++py) {
                for (int32_t px = 0; px < FRAME; ++px) {
                    const double dx = px - 6;
                    const double dy = 6 - py;
                    const double u = dx * t.cos + dy * t.sin;
                    const double v = -dx * t.sin + dy * t.cos;
                    Pixel color = PIXEL_BLACK;
                    if (in_body(u, v)) {
                        const bool eye =
                            (px == corner_x - 1 || px == corner_x) && (py == corner_y - 1 || py == corner_y);
                        color = eye ? PIXEL_WHITE : RED;
                    }
                    surface_set_pixel(*sheet, column * FRAME + px, row * FRAME + py, color);
                }
            }
        }
    }
    return sheet;
}

std::unique_ptr<Surface> art_mask(const Surface& frames) {
    std::unique_ptr<Surface> mask = surface_create(frames.width, frames.height, PIXEL_WHITE);
    if (!mask)
        return nullptr;
    for (int32_t y = 0; y < frames.height; ++y)
        for (int32_t x = 0; x < frames.width; ++x)
            if (surface_pixel(frames, x, y) != PIXEL_BLACK)
                surface_set_pixel(*mask, x, y, PIXEL_BLACK);
    return mask;
}

namespace {

// The About picture is drawn at 4 x 4 samples per pixel and averaged, so
// its edges are smooth. Shapes are tested with squared distances only.
struct Rgb {
    int32_t r, g, b;
};

constexpr Rgb ABOUT_WHITE{255, 255, 255};
constexpr Rgb ABOUT_GRAY{192, 192, 192};
constexpr Rgb ABOUT_BLACK{0, 0, 0};
constexpr Rgb ABOUT_RED{230, 20, 20};
constexpr Rgb ABOUT_DARK_RED{140, 0, 0};
constexpr Rgb ABOUT_YELLOW{255, 255, 0};
constexpr Rgb ABOUT_ORANGE{255, 165, 0};

bool in_disc(double x, double y, double cx, double cy, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The figure of the 100 x 100 picture, y down: a big scuttel facing right
// with its mouth open toward a heap of corn. The pictures sample it and the
// scalable icon draws it, from the same numbers.
struct Disc {
    double x, y, r;
};
constexpr Disc HEAP{84, 56, 9};                            // the heap of corn in front of the mouth
constexpr double HEAP_CORE = 7.5;                          // its yellow inside an orange edge
constexpr Disc GRAINS[] = {{92, 36, 3.5}, {74, 82, 3.5}};  // two loose grains
constexpr double GRAIN_CORE = 2.5;
constexpr Disc BODY{44, 52, 36};     // the body, dark red at its rim
constexpr double BODY_CORE = 33;     // red inside this radius
constexpr double MOUTH_SLOPE = 0.7;  // the mouth's half angle: tan 35 degrees
constexpr double MOUTH_RIM = 4.2;    // the rim along the mouth's edges
constexpr Disc EYE{48, 30, 8.5};     // white
constexpr Disc PUPIL{51, 30, 4};     // black

bool in_disc(double x, double y, const Disc& disc) { return in_disc(x, y, disc.x, disc.y, disc.r); }

// Sets color and returns true at a point of the figure; false around it.
bool about_figure(double x, double y, Rgb& color) {
    // Corn heap in front of the mouth, and two loose grains.
    if (in_disc(x, y, HEAP)) {
        color = in_disc(x, y, HEAP.x, HEAP.y, HEAP_CORE) ? ABOUT_YELLOW : ABOUT_ORANGE;
        return true;
    }
    if (in_disc(x, y, GRAINS[0]) || in_disc(x, y, GRAINS[1])) {
        color =
            in_disc(x, y, GRAINS[0].x, GRAINS[0].y, GRAIN_CORE) || in_disc(x, y, GRAINS[1].x, GRAINS[1].y, GRAIN_CORE)
                ? ABOUT_YELLOW
                : ABOUT_ORANGE;
        return true;
    }
    // The body: a disc with a mouth of 70 degrees toward the right and a
    // dark rim.
    const double u = x - BODY.x;
    const double v = BODY.y - y;
    const double r2 = u * u + v * v;
    const bool mouth = u > 0 && (v < 0 ? -v : v) < MOUTH_SLOPE * u;
    if (r2 <= BODY.r * BODY.r && !mouth) {
        if (in_disc(x, y, EYE)) {
            color = in_disc(x, y, PUPIL) ? ABOUT_BLACK : ABOUT_WHITE;
            return true;
        }
        const bool rim = r2 > BODY_CORE * BODY_CORE || (u > 0 && (v < 0 ? -v : v) < MOUTH_SLOPE * u + MOUTH_RIM);
        color = rim ? ABOUT_DARK_RED : ABOUT_RED;
        return true;
    }
    return false;
}

// The colour at point (x, y) of the 100 x 100 picture, y down: the figure
// on a home field with its walls.
Rgb about_sample(double x, double y) {
    Rgb color{};
    if (about_figure(x, y, color))
        return color;
    // The field: walls along the left and the bottom, a gray home floor.
    if (x < 3 || y >= 97)
        return ABOUT_BLACK;
    return (x < 50 && y > 50) ? ABOUT_GRAY : ABOUT_WHITE;
}

}  // namespace

std::unique_ptr<Surface> art_about() {
    constexpr int32_t SIZE = 100;
    constexpr int32_t SAMPLES = 4;
    std::unique_ptr<Surface> about = surface_create(SIZE, SIZE, PIXEL_WHITE);
    if (!about)
        return nullptr;
    for (int32_t py = 0; py < SIZE; ++py) {
        for (int32_t px = 0; px < SIZE; ++px) {
            int32_t r = 0, g = 0, b = 0;
            for (int32_t sy = 0; sy < SAMPLES; ++sy) {
                for (int32_t sx = 0; sx < SAMPLES; ++sx) {
                    const Rgb c = about_sample(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            constexpr int32_t n = SAMPLES * SAMPLES;
            surface_set_pixel(*about, px, py, pixel_rgb((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n));
        }
    }
    return about;
}

namespace {

// The figure spans x 8 to 95.5 and y 16 to 88 of the About picture; the
// icon shows the square of side 92 around its middle, so it has a thin
// margin on every side.
constexpr double ICON_SIDE = 92.0;
constexpr double ICON_LEFT = 51.75 - ICON_SIDE / 2;
constexpr double ICON_TOP = 52.0 - ICON_SIDE / 2;

}  // namespace

std::vector<uint32_t> art_icon(int32_t size) {
    constexpr double SIDE = ICON_SIDE;
    constexpr double LEFT = ICON_LEFT;
    constexpr double TOP = ICON_TOP;
    constexpr int32_t SAMPLES = 8;
    constexpr int32_t n = SAMPLES * SAMPLES;
    std::vector<uint32_t> pixels;
    if (size < 1)
        return pixels;
    pixels.resize(static_cast<size_t>(size) * static_cast<size_t>(size));
    const double scale = SIDE / size;
    for (int32_t py = 0; py < size; ++py) {
        for (int32_t px = 0; px < size; ++px) {
            int32_t r = 0, g = 0, b = 0, covered = 0;
            for (int32_t sy = 0; sy < SAMPLES; ++sy) {
                for (int32_t sx = 0; sx < SAMPLES; ++sx) {
                    Rgb c{};
                    if (about_figure(LEFT + (px + (sx + 0.5) / SAMPLES) * scale,
                                     TOP + (py + (sy + 0.5) / SAMPLES) * scale, c)) {
                        r += c.r;
                        g += c.g;
                        b += c.b;
                        ++covered;
                    }
                }
            }
            uint32_t pixel = 0;  // transparent
            if (covered > 0) {
                // The colour of the covered samples; their share is the alpha.
                const auto mean = [covered](int32_t sum) {
                    return static_cast<uint32_t>((sum + covered / 2) / covered);
                };
                const auto alpha = static_cast<uint32_t>((covered * 255 + n / 2) / n);
                pixel = (alpha << 24) | pixel_rgb(mean(r), mean(g), mean(b));
            }
            pixels[static_cast<size_t>(py) * static_cast<size_t>(size) + static_cast<size_t>(px)] = pixel;
        }
    }
    return pixels;
}

namespace {

std::string svg_color(const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(c.r), static_cast<unsigned>(c.g),
                  static_cast<unsigned>(c.b));
    return text;
}

std::string svg_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out = text;
    out.erase(out.find_last_not_of('0') + 1);
    if (out.back() == '.')
        out.pop_back();
    return out;
}

std::string svg_circle(double x, double y, double r, const Rgb& color) {
    return "  <circle cx=\"" + svg_number(x) + "\" cy=\"" + svg_number(y) + "\" r=\"" + svg_number(r) + "\" fill=\"" +
           svg_color(color) + "\"/>\n";
}

// The part of the disc of radius r around the body's centre that lies
// beside the wedge |v| < MOUTH_SLOPE u + offset (u > 0): from the wedge's
// edge at u = 0 along its upper edge to the circle, round the back, and
// along the lower edge back.
std::string svg_body(double r, double offset, const Rgb& color) {
    const double s = MOUTH_SLOPE;
    // Where the edge v = s u + offset meets the circle u^2 + v^2 = r^2.
    const double u =
        (-s * offset + std::sqrt(s * s * offset * offset - (1 + s * s) * (offset * offset - r * r))) / (1 + s * s);
    const double v = s * u + offset;
    const std::string x0 = svg_number(BODY.x);
    const std::string x1 = svg_number(BODY.x + u);
    return "  <path fill=\"" + svg_color(color) + "\" d=\"M " + x0 + " " + svg_number(BODY.y - offset) + " L " + x1 +
           " " + svg_number(BODY.y - v) + " A " + svg_number(r) + " " + svg_number(r) + " 0 1 0 " + x1 + " " +
           svg_number(BODY.y + v) + " L " + x0 + " " + svg_number(BODY.y + offset) + " Z\"/>\n";
}

}  // namespace

std::string art_icon_svg() {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<!-- Made by make_icons from display/images/art.cpp; do not edit. -->\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"" + svg_number(ICON_LEFT) +
           " " + svg_number(ICON_TOP) + " " + svg_number(ICON_SIDE) + " " + svg_number(ICON_SIDE) + "\">\n";
    svg += svg_body(BODY.r, 0, ABOUT_DARK_RED);
    svg += svg_body(BODY_CORE, MOUTH_RIM, ABOUT_RED);
    svg += svg_circle(EYE.x, EYE.y, EYE.r, ABOUT_WHITE);
    svg += svg_circle(PUPIL.x, PUPIL.y, PUPIL.r, ABOUT_BLACK);
    svg += svg_circle(HEAP.x, HEAP.y, HEAP.r, ABOUT_ORANGE);
    svg += svg_circle(HEAP.x, HEAP.y, HEAP_CORE, ABOUT_YELLOW);
    for (const Disc& grain : GRAINS) {
        svg += svg_circle(grain.x, grain.y, grain.r, ABOUT_ORANGE);
        svg += svg_circle(grain.x, grain.y, GRAIN_CORE, ABOUT_YELLOW);
    }
    svg += "</svg>\n";
    return svg;
}
