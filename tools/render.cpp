// scuttel render: a PNG of a maze exactly as the window's client area shows
// it, for hand-outs and for comparing pictures.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <QImage>
#include <QSaveFile>
#include <QString>

#include "display/bitmap.h"
#include "display/draw.h"
#include "display/sprite.h"
#include "maze/maze_file.h"
#include "tools/commands.h"

namespace {

struct RenderOptions {
    std::string file;
    std::string out;
    int scale = 1;
    std::string scuttel;  // "X,Y,HEADING", empty for none
};

struct ScuttelPlace {
    int32_t x, y, heading;
};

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

int render(const RenderOptions& options) {
    ScuttelPlace place{};
    const bool with_scuttel = !options.scuttel.empty();
    if (with_scuttel && !parse_place(options.scuttel, place)) {
        std::fprintf(stderr, "scuttel render: --scuttel wants X,Y,HEADING with HEADING 0 to 3, not '%s'\n",
                     options.scuttel.c_str());
        return 2;
    }

    std::FILE* stream = std::fopen(options.file.c_str(), "r");
    if (!stream) {
        std::fprintf(stderr, "cannot open file\n%s\n", options.file.c_str());
        return 2;
    }
    std::unique_ptr<Maze> maze = maze_read(stream);
    std::fclose(stream);
    if (!maze) {
        std::fprintf(stderr, "read error on file\n%s\n", options.file.c_str());
        return 2;
    }
    if (with_scuttel &&
        (place.x < 0 || place.y < 0 || place.x >= maze->xext || place.y >= maze->yext)) {
        std::fprintf(stderr, "scuttel render: field %d,%d is outside the %d x %d maze\n", place.x,
                     place.y, maze->xext, maze->yext);
        return 2;
    }

    // The window's client area: every field in the window's paint order.
    const int64_t width = 16 * int64_t{maze->xext} + 1;
    const int64_t height = 16 * int64_t{maze->yext} + 1;
    std::unique_ptr<Surface> surface;
    if (width * options.scale <= INT32_MAX && height * options.scale <= INT32_MAX)
        surface = surface_create(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (!surface) {
        std::fprintf(stderr, "not enough memory\n");
        return 1;
    }
    draw_set_origin(maze->yext);
    draw_objects_create();
    draw_maze(*surface, *maze);
    draw_objects_destroy();

    if (with_scuttel) {
        std::unique_ptr<Surface> frames = bitmap_load(BITMAP_FRAMES);
        std::unique_ptr<Surface> mask = bitmap_load(BITMAP_MASK);
        std::unique_ptr<Sprite> sprite =
            frames && mask ? sprite_create(surface.get(), 13, 13, frames.get(), mask.get()) : nullptr;
        if (!sprite) {
            std::fprintf(stderr, "not enough memory\n");
            return 1;
        }
        sprite_set_frame(*sprite, place.heading, 0);
        sprite_show(*sprite, 16 * place.x + origin_x + 1, origin_y - 16 * place.y - 14);
        sprite_destroy(std::move(sprite), 0);
    }

    // Whole pixels, no smoothing.
    const int scale = options.scale;
    QImage image(static_cast<int>(width * scale), static_cast<int>(height * scale),
                 QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "not enough memory\n");
        return 1;
    }
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xFF000000u | surface_pixel(*surface, x / scale, y / scale);
    }

    // Never over the maze itself (a maze file named .png).
    std::error_code error;
    if (std::filesystem::equivalent(options.file, options.out, error)) {
        std::fprintf(stderr, "scuttel render: the picture would overwrite the maze file %s\n",
                     options.file.c_str());
        return 2;
    }
    // The picture replaces an old one only once it is written whole.
    QSaveFile out(QString::fromStdString(options.out));
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot open file\n%s\n", options.out.c_str());
        return 2;
    }
    if (!image.save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "write error on file\n%s\n", options.out.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

void add_render_command(CLI::App& app, int& status) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand(
        "render", "Write a PNG of a maze as the window shows it, pixel for pixel");
    command->add_option("FILE", options->file, "the .maz file")->required();
    command->add_option("-o,--output", options->out, "the PNG to write (default: FILE with .png)");
    command->add_option("--scale", options->scale, "enlarge by whole pixels, 1 to 8")
        ->check(CLI::Range(1, 8));
    command->add_option("--scuttel", options->scuttel,
                        "draw the scuttel on field X,Y facing HEADING (0 right, 1 up, 2 left, 3 down)");
    command->callback([options, &status] {
        if (options->out.empty())
            options->out = std::filesystem::path(options->file).replace_extension(".png").string();
        status = render(*options);
    });
}
