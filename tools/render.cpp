// scuttel render: a PNG of a maze exactly as the window's client area shows
// it, for hand-outs and for comparing pictures. The picture is drawn and
// written in bands of rows, so a maze of any size costs about one band of
// memory.

#include <algorithm>
#include <cassert>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "display/bitmap.h"
#include "display/draw.h"
#include "display/geometry.h"
#include "display/maze_rows.h"
#include "display/sprite.h"
#include "link/recording.h"
#include "maze/maze_file.h"
#include "maze/maze_load.h"
#include "os/safe_save.h"
#include "tools/commands.h"
#include "tools/gif_file.h"
#include "tools/png_file.h"
#include "tools/recording_view.h"
#include "tools/render.h"

namespace {

struct RenderOptions {
    std::string file;
    std::string out;
    int scale = 1;
    std::string scuttel;  // "X,Y,HEADING", empty for none
    std::string recording;
    int64_t step = -1;  // -1: after the last request
    bool trail = false;
    bool no_marks = false;
    double fps = 10;
    int32_t goal_corn = 1;  // of a contest maze's goal fields
};

struct ScuttelPlace {
    int32_t x, y, heading;
};

// The scuttel's sprite is this many pixels square.
constexpr int32_t SPRITE_SIDE = 13;

// Parses "X,Y,HEADING" with whole numbers; false when it is not that.
bool parse_place(const std::string& text, ScuttelPlace& place) {
    long x = 0, y = 0, heading = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%ld,%ld,%ld%c", &x, &y, &heading, &tail) != 3)
        return false;
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return false;
    place = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(heading)};
    return heading >= 0 && heading <= 3;
}

// What a band is drawn with: the maze, and the scuttel's sheets when it is
// drawn.
struct Picture {
    const Maze* maze;
    const ScuttelPlace* place;  // null without the scuttel
    Surface* frames;
    Surface* mask;
};

// Draws the rows top .. top + band.height - 1 of the picture into band, the
// same pixels as the whole picture has there: every field that reaches into
// the band is painted in the window's order (x from the right, y from the
// top), the rest is clipped away, then the scuttel on top. False when memory
// runs out.
bool draw_band(Surface& band, const Picture& picture, int32_t top) {
    const Maze& maze = *picture.maze;
    // The band's own origin: the picture's, moved up by the rows above it.
    FieldGeometry geometry = field_geometry(maze);
    geometry.origin_y -= top;
    // Field y covers rows 16 (yext - y) - 16 .. 16 (yext - y) of the picture.
    const int32_t y_high = std::min(maze.yext - 1, maze.yext - top / 16);
    const int32_t y_low = std::max(0, maze.yext - (top + band.height + 15) / 16 - 1);
    for (int32_t x = maze.xext - 1; x >= 0; --x)
        for (int32_t y = y_high; y >= y_low; --y)
            draw_cell(band, geometry, maze, x, y);
    if (!picture.place)
        return true;
    const int32_t sprite_x = field_sprite_x(geometry, picture.place->x);
    const int32_t sprite_y = field_sprite_y(geometry, picture.place->y);
    if (sprite_y + 13 <= 0 || sprite_y >= band.height)
        return true;
    std::unique_ptr<Sprite> sprite = sprite_create(&band, 13, 13, picture.frames, picture.mask);
    if (!sprite)
        return false;
    sprite_set_frame(*sprite, picture.place->heading, 0);
    sprite_show(*sprite, sprite_x, sprite_y);
    sprite_destroy(std::move(sprite), 0);
    return true;
}

void add_colors(const Surface& surface, std::vector<Pixel>& colors) {
    for (Pixel p : surface.pixels)
        if (std::find(colors.begin(), colors.end(), p) == colors.end())
            colors.push_back(p);
}

// The scuttel of the picture on a field of its own (a 1 x 1 maze) that
// shows what its field in the maze shows inside: the home mark and the
// corn. Null when memory runs out.
std::unique_ptr<Surface> scuttel_field(const Picture& picture) {
    const Cell under = maze_cell(*picture.maze, picture.place->x, picture.place->y);
    std::unique_ptr<Maze> field = maze_create(1, 1);
    std::unique_ptr<Surface> surface = surface_create(16 + 1, 16 + 1);
    if (!field || !surface)
        return nullptr;
    maze_set_cell(*field, 0, 0, CELL_CORN | CELL_HOME, under & (CELL_CORN | CELL_HOME));
    const ScuttelPlace place{0, 0, picture.place->heading};
    const Picture alone{field.get(), &place, picture.frames, picture.mask};
    if (!draw_band(*surface, alone, 0))
        return nullptr;
    return surface;
}

// The colours of the picture: those the drawing paints a maze with (found
// by drawing a small maze with every kind of field), and those of the
// scuttel on its field. The scuttel covers only the interior of its field,
// which shows nothing but the field's own home mark and corn, so a field
// with that content alone shows the same pixels. Empty when memory runs out.
std::vector<Pixel> picture_colors(const Picture& picture) {
    std::vector<Pixel> colors;
    std::unique_ptr<Maze> swatch = maze_create(3, 1);
    std::unique_ptr<Surface> surface = surface_create(16 * 3 + 1, 16 + 1);
    if (!swatch || !surface)
        return {};
    maze_set_home(*swatch, 0, 0);
    maze_set_cell(*swatch, 1, 0, CELL_CORN | WALL_EAST, 12 | WALL_EAST);
    const Picture plain{swatch.get(), nullptr, nullptr, nullptr};
    draw_band(*surface, plain, 0);
    add_colors(*surface, colors);
    if (picture.place) {
        surface = scuttel_field(picture);
        if (!surface)
            return {};
        add_colors(*surface, colors);
    }
    return colors;
}

// Palette indices by colour: a small open-addressed table, since a row
// changes colour at nearly every wall line.
struct ColorIndex {
    static constexpr size_t SIZE = 1024;  // a power of two, well above 256
    Pixel colors[SIZE];
    int16_t indices[SIZE];

    explicit ColorIndex(const std::vector<Pixel>& palette) {
        std::fill(std::begin(indices), std::end(indices), int16_t{-1});
        for (size_t i = 0; i < palette.size(); ++i) {
            size_t slot = hash(palette[i]);
            while (indices[slot] >= 0)
                slot = (slot + 1) % SIZE;
            colors[slot] = palette[i];
            indices[slot] = static_cast<int16_t>(i);
        }
    }
    static size_t hash(Pixel color) { return (color * 2654435761u) >> 22; }
    // The colour's index; 0 for a colour outside the palette, which the
    // palette's making rules out.
    uint8_t find(Pixel color) const {
        for (size_t slot = hash(color); indices[slot] >= 0; slot = (slot + 1) % SIZE)
            if (colors[slot] == color)
                return static_cast<uint8_t>(indices[slot]);
        assert(!"a colour outside the palette");
        return 0;
    }
};

// Turns row y of band into a row of the picture: each pixel scale times, as
// palette indices, or as red, green and blue without a palette.
void convert_row(const Surface& band, int32_t y, int scale, const ColorIndex* index, std::vector<uint8_t>& row) {
    const Pixel* pixels = band.pixels.data() + static_cast<size_t>(y) * band.width;
    uint8_t* to = row.data();
    if (!index) {
        for (int32_t x = 0; x < band.width; ++x)
            for (int i = 0; i < scale; ++i) {
                *to++ = static_cast<uint8_t>(pixels[x] >> 16);
                *to++ = static_cast<uint8_t>(pixels[x] >> 8);
                *to++ = static_cast<uint8_t>(pixels[x]);
            }
        return;
    }
    // Colours come in runs (a field's interior): look up each run once.
    Pixel last = pixels[0];
    uint8_t at = index->find(last);
    for (int32_t x = 0; x < band.width; ++x) {
        if (pixels[x] != last) {
            last = pixels[x];
            at = index->find(last);
        }
        if (scale == 1)
            *to++ = at;
        else
            to = std::fill_n(to, scale, at);
    }
}

// The scuttel as it shows on its field: the pixels of its 13 x 13 sprite,
// drawn on a field of the same interior (see picture_colors), as palette
// indices. Empty when memory runs out.
std::vector<uint8_t> scuttel_patch(const Picture& picture, const std::vector<Pixel>& palette) {
    std::unique_ptr<Surface> surface = scuttel_field(picture);
    if (!surface)
        return {};
    const FieldGeometry geometry = field_geometry(1);
    const int32_t left = field_sprite_x(geometry, 0);
    const int32_t top = field_sprite_y(geometry, 0);
    const ColorIndex index(palette);
    std::vector<uint8_t> patch;
    for (int32_t y = 0; y < SPRITE_SIDE; ++y)
        for (int32_t x = 0; x < SPRITE_SIDE; ++x)
            patch.push_back(index.find(surface_pixel(*surface, left + x, top + y)));
    return patch;
}

// Writes the whole picture onto stream, a row at a time, straight as
// palette indices (MazeRows), with the scuttel laid over its rows. Returns
// 0, 1 when memory runs out, 2 when the stream cannot be written.
int write_picture(std::FILE* stream, const Picture& picture, int scale) {
    int64_t picture_width = 0;
    int64_t picture_height = 0;
    field_picture_size(picture.maze->xext, picture.maze->yext, picture_width, picture_height);
    const auto width = static_cast<int32_t>(picture_width);
    const auto height = static_cast<int32_t>(picture_height);
    const std::vector<Pixel> palette = picture_colors(picture);
    if (palette.empty())
        return 1;
    MazeRowsPtr rows = maze_rows_create(*picture.maze, palette);
    std::vector<uint8_t> patch;
    int32_t sprite_x = 0;
    int32_t sprite_y = -SPRITE_SIDE;
    if (picture.place) {
        const FieldGeometry geometry = field_geometry(*picture.maze);
        sprite_x = field_sprite_x(geometry, picture.place->x);
        sprite_y = field_sprite_y(geometry, picture.place->y);
        patch = scuttel_patch(picture, palette);
        if (patch.empty())
            return 1;
    }
    std::vector<uint8_t> row;
    std::vector<uint8_t> scaled;
    try {
        row.resize(static_cast<size_t>(width));
        if (scale > 1)
            scaled.resize(static_cast<size_t>(width) * scale);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    if (!rows)
        return 1;
    PngFilePtr png =
        png_file_open(stream, static_cast<uint32_t>(width) * scale, static_cast<uint32_t>(height) * scale, palette);
    if (!png)
        return 2;
    for (int32_t y = 0; y < height; ++y) {
        maze_rows_get(*rows, y, row.data());
        if (y >= sprite_y && y < sprite_y + SPRITE_SIDE)
            std::copy_n(patch.begin() + (y - sprite_y) * SPRITE_SIDE, SPRITE_SIDE, row.begin() + sprite_x);
        const uint8_t* out = row.data();
        if (scale > 1) {
            uint8_t* to = scaled.data();
            for (uint8_t index : row)
                to = std::fill_n(to, scale, index);
            out = scaled.data();
        }
        for (int i = 0; i < scale; ++i)
            if (!png_file_write_row(*png, out))
                return 2;
    }
    return png_file_finish(*png) ? 0 : 2;
}

// The picture's own failure beside those of the safe save.
constexpr int32_t SAVE_NO_MEMORY = 1;

// Writes a whole file onto a stream: 0, 1 when memory runs out, 2 when the
// stream cannot be written.
using Writer = std::function<int(std::FILE* stream)>;

// Saves the picture and says what went wrong. Returns the exit status.
int save_and_report(const std::string& out, const Writer& write) {
    // An old picture is replaced only by a whole new one, as every file the
    // programs write.
    const int32_t saved = safe_save(out, [&](std::FILE* stream) {
        const int written = write(stream);
        return written == 0 ? int32_t{SAFE_SAVE_OK} : written == 1 ? SAVE_NO_MEMORY : int32_t{SAFE_SAVE_WRITE_ERROR};
    });
    switch (saved) {
    case SAFE_SAVE_OK:
        return 0;
    case SAVE_NO_MEMORY:
        std::fprintf(stderr, "not enough memory\n");
        return 1;
    case SAFE_SAVE_CANNOT_OPEN:
        std::fprintf(stderr, "cannot open file\n%s\n", out.c_str());
        return 2;
    default:
        break;
    }
    std::fprintf(stderr, "write error on file\n%s\n", out.c_str());
    return 2;
}

int render(const RenderOptions& options) {
    ScuttelPlace place{};
    const bool with_scuttel = !options.scuttel.empty();
    if (with_scuttel && !parse_place(options.scuttel, place)) {
        std::fprintf(stderr, "scuttel render: --scuttel wants X,Y,HEADING with HEADING 0 to 3, not '%s'\n",
                     options.scuttel.c_str());
        return 2;
    }

    MazeLoadReport loaded;
    std::unique_ptr<Maze> maze = maze_load_file(options.file, MazeLoadOptions{options.goal_corn}, loaded);
    if (!maze) {
        std::fprintf(stderr, "%s\n", maze_load_message(options.file, loaded).c_str());
        return 2;
    }
    if (with_scuttel && (place.x < 0 || place.y < 0 || place.x >= maze->xext || place.y >= maze->yext)) {
        std::fprintf(stderr, "scuttel render: field %d,%d is outside the %d x %d maze\n", place.x, place.y, maze->xext,
                     maze->yext);
        return 2;
    }
    // Never over the maze itself (a maze file named .png).
    std::error_code error;
    if (std::filesystem::equivalent(options.file, options.out, error)) {
        std::fprintf(stderr, "scuttel render: the picture would overwrite the maze file %s\n", options.file.c_str());
        return 2;
    }

    // The window's client area, 16 pixels a field and one more line; every
    // pixel scale times in each direction.
    const int64_t scale = options.scale;
    int64_t width = 0;
    int64_t height = 0;
    field_picture_size(maze->xext, maze->yext, width, height);
    width *= scale;
    height *= scale;
    if (width > PNG_MAX_SIDE || height > PNG_MAX_SIDE) {
        const int64_t most = (PNG_MAX_SIDE / scale - 1) / 16;
        std::fprintf(stderr,
                     "scuttel render: the picture would be %lld x %lld pixels, larger than a PNG can "
                     "hold (%u pixels a side); at scale %d a maze may be at most %lld fields wide "
                     "and %lld fields high\n",
                     static_cast<long long>(width), static_cast<long long>(height), PNG_MAX_SIDE, options.scale,
                     static_cast<long long>(most), static_cast<long long>(most));
        return 2;
    }

    std::unique_ptr<Surface> frames;
    std::unique_ptr<Surface> mask;
    if (with_scuttel) {
        frames = bitmap_load(BITMAP_FRAMES);
        mask = bitmap_load(BITMAP_MASK);
        if (!frames || !mask) {
            std::fprintf(stderr, "not enough memory\n");
            return 1;
        }
    }
    const Picture picture{maze.get(), with_scuttel ? &place : nullptr, frames.get(), mask.get()};
    return save_and_report(options.out, [&](std::FILE* out) { return write_picture(out, picture, options.scale); });
}

// The colours of rect of surface, added to colors.
void add_colors_of(const Surface& surface, const SurfaceRect& rect, std::unordered_set<Pixel>& colors) {
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        const Pixel* row = surface.pixels.data() + static_cast<size_t>(y) * surface.width;
        Pixel last = row[rect.x] ^ 1;
        for (int32_t x = rect.x; x < rect.x + rect.width; ++x)
            if (row[x] != last) {
                last = row[x];
                colors.insert(last);
            }
    }
}

std::vector<Pixel> sorted(const std::unordered_set<Pixel>& colors) {
    std::vector<Pixel> palette(colors.begin(), colors.end());
    std::sort(palette.begin(), palette.end());
    return palette;
}

// A whole surface as a PNG, each pixel scale times: 0, 1 when memory runs
// out, 2 when the stream cannot be written.
int write_surface(std::FILE* stream, const Surface& surface, int scale) {
    std::unordered_set<Pixel> colors;
    add_colors_of(surface, {0, 0, surface.width, surface.height}, colors);
    std::vector<Pixel> palette = sorted(colors);
    if (palette.size() > 256)
        palette.clear();
    std::unique_ptr<ColorIndex> index;
    std::vector<uint8_t> row;
    try {
        if (!palette.empty())
            index = std::make_unique<ColorIndex>(palette);
        row.resize(static_cast<size_t>(surface.width) * scale * (palette.empty() ? 3 : 1));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    PngFilePtr png = png_file_open(stream, static_cast<uint32_t>(surface.width) * scale,
                                   static_cast<uint32_t>(surface.height) * scale, palette);
    if (!png)
        return 2;
    for (int32_t y = 0; y < surface.height; ++y) {
        convert_row(surface, y, scale, index.get(), row);
        for (int i = 0; i < scale; ++i)
            if (!png_file_write_row(*png, row.data()))
                return 2;
    }
    return png_file_finish(*png) ? 0 : 2;
}

// The smallest rectangle inside rect where a and b differ; empty when they
// do not.
SurfaceRect difference(const Surface& a, const Surface& b, const SurfaceRect& rect) {
    int32_t left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        const size_t at = static_cast<size_t>(y) * a.width;
        for (int32_t x = rect.x; x < rect.x + rect.width; ++x) {
            if (a.pixels[at + x] != b.pixels[at + x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {0, 0, 0, 0};
    return {left, top, right - left + 1, bottom - top + 1};
}

void copy_rect(const Surface& from, Surface& to, const SurfaceRect& rect) {
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        const size_t at = static_cast<size_t>(y) * from.width + rect.x;
        std::copy_n(from.pixels.begin() + static_cast<ptrdiff_t>(at), rect.width,
                    to.pixels.begin() + static_cast<ptrdiff_t>(at));
    }
}

// The animation of a whole recording: a first frame of the window before
// the run, then one for each request that changed the picture (a move, a
// turn, corn taken or put down, a mark), each only where it changed. The palette
// comes from a first playing of the run. 0, 1 when memory runs out, 2 when
// the stream cannot be written; error says more.
int write_animation(std::FILE* stream, const Recording& recording, bool trail, bool marks, int scale, int delay,
                    std::string& error) {
    std::unordered_set<Pixel> colors;
    {
        RecordingView view;
        view.show_marks = marks;
        if (!view_begin(view, recording, trail, error)) {
            view_end(view);
            return 1;
        }
        add_colors_of(*view.window, view_take_changed(view), colors);
        while (view_step(view))
            add_colors_of(*view.window, view_take_changed(view), colors);
        view_end(view);
    }
    if (colors.size() > 256) {
        error = "the run shows more than 256 colours, more than a GIF holds";
        return 1;
    }
    RecordingView view;
    view.show_marks = marks;
    if (!view_begin(view, recording, trail, error)) {
        view_end(view);
        return 1;
    }
    const Surface& window = *view.window;
    std::unique_ptr<Surface> shown = surface_create(window.width, window.height);
    GifFilePtr gif =
        shown ? gif_file_open(stream, window.width * scale, window.height * scale, sorted(colors)) : nullptr;
    int result = 0;
    if (!gif) {
        result = shown ? 2 : 1;
    } else {
        SurfaceRect frame = view_take_changed(view);
        copy_rect(window, *shown, frame);
        if (!gif_file_add_frame(*gif, window, frame, scale, delay))
            result = 2;
        while (result == 0 && view_step(view)) {
            frame = difference(window, *shown, view_take_changed(view));
            if (surface_rect_empty(frame))
                continue;
            copy_rect(window, *shown, frame);
            if (!gif_file_add_frame(*gif, window, frame, scale, delay))
                result = 2;
        }
        if (result == 0 && !gif_file_finish(*gif))
            result = 2;
    }
    view_end(view);
    return result;
}

bool ends_with(const std::string& text, const std::string& end) {
    if (text.size() < end.size())
        return false;
    return std::equal(end.rbegin(), end.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Plays recording onto view up to request step (-1: the last), with the
// trail and the marks when asked. False, with the view ended and error set,
// when the recording cannot be played.
bool play_to(RecordingView& view, const Recording& recording, int64_t step, bool trail, bool marks,
             std::string& error) {
    view.show_marks = marks;
    if (!view_begin(view, recording, trail, error)) {
        view_end(view);
        return false;
    }
    const int64_t last = step >= 0 ? step : static_cast<int64_t>(recording.steps.size());
    while (view_served(view) < last && view_step(view)) {
    }
    return true;
}

int render_recording(const RenderOptions& options) {
    const bool animation = ends_with(options.out, ".gif");
    if (animation && options.step >= 0) {
        std::fprintf(stderr, "scuttel render: --step is for a picture (.png), not for a GIF\n");
        return 2;
    }
    if (!animation && options.fps != 10) {
        std::fprintf(stderr, "scuttel render: --fps is for an animation (-o FILE.gif)\n");
        return 2;
    }
    Recording recording;
    std::string error;
    if (!recording_read(options.recording, recording, error)) {
        std::fprintf(stderr, "scuttel render: %s: %s\n", options.recording.c_str(), error.c_str());
        return 2;
    }
    const int64_t steps = static_cast<int64_t>(recording.steps.size());
    if (options.step > steps) {
        std::fprintf(stderr, "scuttel render: %s: --step %lld, but the recording holds %lld requests\n",
                     options.recording.c_str(), static_cast<long long>(options.step), static_cast<long long>(steps));
        return 2;
    }
    std::error_code same;
    if (std::filesystem::equivalent(options.recording, options.out, same)) {
        std::fprintf(stderr, "scuttel render: the picture would overwrite the recording %s\n",
                     options.recording.c_str());
        return 2;
    }
    // The size is known once the maze is read; so is a maze that cannot be.
    {
        std::unique_ptr<Maze> maze;
        if (std::FILE* text =
                fmemopen(const_cast<char*>(recording.header.maze.data()), recording.header.maze.size(), "r")) {
            maze = maze_read(text);
            std::fclose(text);
        }
        if (!maze) {
            std::fprintf(stderr, "scuttel render: %s: line 1: the recorded maze cannot be read\n",
                         options.recording.c_str());
            return 2;
        }
        const int64_t most = animation ? GIF_MAX_SIDE : PNG_MAX_SIDE;
        const int64_t width = (16 * int64_t{maze->xext} + 1) * options.scale;
        const int64_t height = (16 * int64_t{maze->yext} + 1) * options.scale;
        if (width > most || height > most ||
            (16 * int64_t{maze->xext} + 1) * (16 * int64_t{maze->yext} + 1) > VIEW_MOST_PIXELS) {
            std::fprintf(stderr,
                         "scuttel render: %s: the recorded maze of %d x %d fields is too large to play "
                         "as a picture at scale %d\n",
                         options.recording.c_str(), maze->xext, maze->yext, options.scale);
            return 2;
        }
    }

    if (animation) {
        const int delay = std::max(2, static_cast<int>(std::lround(100.0 / options.fps)));
        std::string why;
        const int status = save_and_report(options.out, [&](std::FILE* out) {
            return write_animation(out, recording, options.trail, !options.no_marks, options.scale, delay, why);
        });
        if (status != 0 && !why.empty())
            std::fprintf(stderr, "%s\n", why.c_str());
        return status;
    }

    RecordingView view;
    if (!play_to(view, recording, options.step, options.trail, !options.no_marks, error)) {
        std::fprintf(stderr, "scuttel render: %s: %s\n", options.recording.c_str(), error.c_str());
        return error == "not enough memory" ? 1 : 2;
    }
    const int status =
        save_and_report(options.out, [&](std::FILE* out) { return write_surface(out, *view.window, options.scale); });
    view_end(view);
    return status;
}

}  // namespace

int render_recording_png(std::FILE* stream, const Recording& recording, int64_t step, bool trail, bool marks, int scale,
                         std::string& error) {
    RecordingView view;
    if (!play_to(view, recording, step, trail, marks, error))
        return 1;
    const int status = write_surface(stream, *view.window, scale);
    view_end(view);
    return status;
}

void add_render_command(CLI::App& app, int& status) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand("render", "Write a PNG of a maze as the window shows it, pixel for pixel");
    command->add_option("FILE", options->file, "the maze: a .maz file or a micromouse contest text");
    add_goal_corn_option(*command, options->goal_corn);
    command->add_option("-o,--output", options->out,
                        "the PNG to write (default: FILE with .png); with --recording a .gif is an animation");
    command->add_option("--scale", options->scale, "enlarge by whole pixels, 1 to 8")->check(CLI::Range(1, 8));
    command->add_option("--scuttel", options->scuttel,
                        "draw the scuttel on field X,Y facing HEADING (0 right, 1 up, 2 left, 3 down)");
    command->add_option("--recording", options->recording,
                        "draw the maze and the scuttel of a recording (.scuttelrec) instead of a .maz file");
    command->add_option("--step", options->step, "with --recording: as they stood after request N (default: the last)")
        ->check(CLI::NonNegativeNumber);
    command->add_flag("--trail", options->trail,
                      "with --recording: draw the path walked and the crashes, as View > Show Trail does");
    command->add_flag("--no-marks", options->no_marks,
                      "with --recording: leave out the marks the controller drew, as View > Show Marks off does");
    command
        ->add_option("--fps", options->fps,
                     "with --recording -o FILE.gif: frames per second, 0.1 to 50 "
                     "(default 10)")
        ->check(CLI::Range(0.1, 50.0));
    command->footer(
        "Examples:\n"
        "  scuttel render lab.maz --scale 2 --scuttel 0,0,0\n"
        "                     lab.png, twice the size, with the scuttel at home facing right\n"
        "  scuttel render --recording run.scuttelrec --trail -o run.gif\n"
        "                     an animation of a recorded run, with its trail");
    command->callback([options, &status] {
        const bool recording = !options->recording.empty();
        if (recording == !options->file.empty()) {
            std::fprintf(stderr, "scuttel render: give either a .maz FILE or --recording FILE\n");
            status = 2;
            return;
        }
        if (!recording && (options->step >= 0 || options->trail || options->no_marks || options->fps != 10)) {
            std::fprintf(stderr, "scuttel render: --step, --trail, --no-marks and --fps need --recording\n");
            status = 2;
            return;
        }
        if (recording && !options->scuttel.empty()) {
            std::fprintf(stderr, "scuttel render: a recording shows its own scuttel: no --scuttel\n");
            status = 2;
            return;
        }
        const std::string& named = recording ? options->recording : options->file;
        if (options->out.empty())
            options->out = std::filesystem::path(named).replace_extension(".png").string();
        status = recording ? render_recording(*options) : render(*options);
    });
}
