// scuttel render, run as a process; its pictures are read back with libpng's
// own reader and compared pixel by pixel with the drawing code's own, and
// with pictures that earlier versions wrote.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "display/draw.h"
#include "display/geometry.h"
#include "display/sprite.h"
#include "maze/maze.h"
#include "maze/maze_file.h"
#include "tests/support/files.h"
#include "tests/support/png_image.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

// Runs scuttel with args, each passed exactly as given.
Ran run_scuttel(const std::vector<std::string>& args, const fs::path&) {
    std::vector<std::string> argv{std::string(SCUTTEL_BIN) + "/scuttel"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv);
}

// A decoded picture as 0x00RRGGBB pixels, row by row; empty when the file
// is no PNG.
struct Rendered {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
    bool isNull() const { return pixels.empty(); }
    uint32_t pixel(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
};

Rendered read_rendered(const fs::path& path) {
    PngImage png = png_image_read(path);
    return {png.width, png.height, std::move(png.pixels)};
}

// The colour type in a PNG's header: 2 for RGB, 3 for a palette.
int png_color_type(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char header[26] = {};
    in.read(header, sizeof header);
    return in ? header[25] : -1;
}

class Render : public ::testing::Test {
protected:
    // A 4 x 3 maze with a wall, corn heaps and the home field at (2, 1).
    std::unique_ptr<Maze> sample_maze() {
        std::unique_ptr<Maze> maze = maze_create(4, 3);
        maze_set_cell(*maze, 1, 1, WALL_EAST | WALL_NORTH, WALL_EAST | WALL_NORTH);
        maze_set_cell(*maze, 0, 2, CELL_CORN, 7);
        maze_set_cell(*maze, 3, 0, CELL_CORN, 200);
        maze_set_home(*maze, 2, 1);
        maze_set_cell(*maze, 2, 1, CELL_CORN, 2);
        return maze;
    }

    fs::path write_maze(const Maze& maze, const std::string& name) {
        const fs::path path = dir / name;
        std::FILE* f = std::fopen(path.c_str(), "w");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(maze_write(maze, f), 0);
        std::fclose(f);
        return path;
    }

    // What the window shows: every field drawn, and the scuttel's sprite
    // when heading is 0 to 3.
    static std::unique_ptr<Surface> window_picture(const Maze& maze, int32_t sx = 0, int32_t sy = 0,
                                                   int32_t heading = -1) {
        std::unique_ptr<Surface> s = surface_create(16 * maze.xext + 1, 16 * maze.yext + 1);
        draw_maze(*s, maze);
        if (heading >= 0) {
            std::unique_ptr<Surface> frames = bitmap_load(BITMAP_FRAMES);
            std::unique_ptr<Surface> mask = bitmap_load(BITMAP_MASK);
            std::unique_ptr<Sprite> sprite = sprite_create(s.get(), 13, 13, frames.get(), mask.get());
            sprite_set_frame(*sprite, heading, 0);
            const FieldGeometry geometry = field_geometry(maze);
            sprite_show(*sprite, field_sprite_x(geometry, sx), field_sprite_y(geometry, sy));
            sprite_destroy(std::move(sprite), 0);
        }
        return s;
    }

    static void expect_same(const Rendered& image, const Surface& surface, int scale) {
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.width, static_cast<uint32_t>(surface.width * scale));
        ASSERT_EQ(image.height, static_cast<uint32_t>(surface.height * scale));
        if (scale == 1 && image.pixels == surface.pixels)
            return;  // the quick answer for large pictures
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x)
                ASSERT_EQ(image.pixel(x, y),
                          surface_pixel(surface, static_cast<int32_t>(x / scale), static_cast<int32_t>(y / scale)))
                    << "at " << x << "," << y;
    }

    ScratchFolder scratch{"render"};
    const fs::path dir = scratch.path();
};

}  // namespace

TEST_F(Render, PictureIsTheWindowPixelForPixel) {
    std::unique_ptr<Maze> maze = sample_maze();
    const fs::path file = write_maze(*maze, "sample.maz");
    for (int scale : {1, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const fs::path out = dir / ("out" + std::to_string(scale) + ".png");
        const Ran r = run_scuttel({"render", file.string(), "-o", out.string(), "--scale", std::to_string(scale)}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        expect_same(read_rendered(out), *window_picture(*maze), scale);
    }
}

TEST_F(Render, DrawsTheScuttelAsARunShowsIt) {
    std::unique_ptr<Maze> maze = sample_maze();
    const fs::path file = write_maze(*maze, "sample.maz");
    struct Case {
        int32_t x, y, heading;
    };
    for (const Case& c : {Case{2, 1, 0}, {0, 0, 1}, {3, 2, 2}, {0, 2, 3}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.heading));
        const fs::path out = dir / "scuttel.png";
        const std::string place = std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.heading);
        const Ran r = run_scuttel({"render", file.string(), "-o", out.string(), "--scuttel", place}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const Rendered image = read_rendered(out);
        expect_same(image, *window_picture(*maze, c.x, c.y, c.heading), 1);
        // And the sprite is really there: red inside the field.
        const int32_t l = 1 + 16 * c.x, b = 16 * maze->yext - 16 * c.y;
        EXPECT_EQ(image.pixel(l + 7, b - 8), pixel_rgb(255, 0, 0));
    }
}

TEST_F(Render, DefaultOutputReplacesTheExtension) {
    std::unique_ptr<Maze> maze = sample_maze();
    struct Case {
        const char* name;
        const char* png;
    };
    for (const Case& c : {Case{"a.maz", "a.png"}, {"plain", "plain.png"}, {"two.dots.maz", "two.dots.png"}}) {
        const fs::path file = write_maze(*maze, c.name);
        const Ran r = run_scuttel({"render", file.string()}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(dir / c.png)) << c.name;
    }
}

TEST_F(Render, UnreadableFilesGiveTheSimulatorsMessages) {
    const fs::path missing = dir / "missing.maz";
    const fs::path garbage = dir / "garbage.maz";
    const fs::path short_file = dir / "short.maz";
    std::ofstream(garbage) << "this is no maze\n";
    std::ofstream(short_file) << "3 2 0 0\n6005 2000 3003\nc800\n";
    struct Case {
        fs::path file;
        std::string message;
    };
    for (const Case& c : {Case{missing, "cannot open file\n" + missing.string() + "\n"},
                          {garbage, "read error on file\n" + garbage.string() + "\n"},
                          {short_file, "read error on file\n" + short_file.string() + "\n"}}) {
        const Ran r = run_scuttel({"render", c.file.string()}, dir);
        EXPECT_EQ(r.status, 2) << c.file;
        EXPECT_EQ(r.err, c.message);
        EXPECT_FALSE(fs::exists(fs::path(c.file).replace_extension(".png")));
    }
}

TEST_F(Render, RefusesBadOptionsAndKeepsOldPictures) {
    std::unique_ptr<Maze> maze = sample_maze();
    const fs::path file = write_maze(*maze, "sample.maz");
    const fs::path out = dir / "old.png";
    std::ofstream(out) << "an old picture";
    const std::vector<std::string> bad[] = {
        {"--scale", "0"},       {"--scale", "9"},        {"--scuttel", "4,0,0"},
        {"--scuttel", "0,3,0"}, {"--scuttel", "0,0,4"},  {"--scuttel", "-1,0,0"},
        {"--scuttel", "1,1"},   {"--scuttel", "1,1,1x"}, {"--scuttel", "a,b,c"},
    };
    for (const std::vector<std::string>& extra : bad) {
        std::vector<std::string> args = {"render", file.string(), "-o", out.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Ran r = run_scuttel(args, dir);
        EXPECT_EQ(r.status, 2) << extra[0] << " " << extra[1];
        EXPECT_FALSE(r.err.empty());
    }
    std::ifstream in(out);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "an old picture");
}

TEST_F(Render, NeverWritesOverTheMaze) {
    std::unique_ptr<Maze> maze = sample_maze();
    const fs::path file = write_maze(*maze, "maze.png");  // a maze file that looks like a picture
    const Ran r = run_scuttel({"render", file.string()}, dir);
    EXPECT_EQ(r.status, 2);
    std::FILE* f = std::fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::unique_ptr<Maze> back = maze_read(f);
    std::fclose(f);
    EXPECT_NE(back, nullptr);
}

TEST_F(Render, UnwritableOutputIsAnError) {
    std::unique_ptr<Maze> maze = sample_maze();
    const fs::path file = write_maze(*maze, "sample.maz");
    const fs::path out = dir / "no" / "such" / "folder.png";
    const Ran r = run_scuttel({"render", file.string(), "-o", out.string()}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "cannot open file\n" + out.string() + "\n");
}

// The pictures in tests/tools/pictures were written by the renderer that
// held the whole picture in memory; the banded one must give the very same
// pixels, in a palette PNG.
TEST_F(Render, SamePixelsAsEarlierPictures) {
    const fs::path pictures = fs::path(SCUTTEL_SOURCE_DIR) / "tests/tools/pictures";
    const fs::path file = pictures / "mixed.maz";
    struct Case {
        const char* picture;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"mixed_1.png", {}},
        {"mixed_3_scuttel.png", {"--scale", "3", "--scuttel", "4,3,1"}},
        {"mixed_2_edge.png", {"--scale", "2", "--scuttel", "12,0,3"}},
        {"mixed_8_corner.png", {"--scale", "8", "--scuttel", "0,6,2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const fs::path out = dir / "new.png";
        std::vector<std::string> args = {"render", file.string(), "-o", out.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Ran r = run_scuttel(args, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const Rendered earlier = read_rendered(pictures / c.picture);
        const Rendered now = read_rendered(out);
        ASSERT_FALSE(earlier.isNull());
        ASSERT_EQ(now.width, earlier.width);
        ASSERT_EQ(now.height, earlier.height);
        EXPECT_TRUE(now.pixels == earlier.pixels);
        EXPECT_EQ(png_color_type(out), 3);
    }
}

// Mazes whose pictures take several bands: a tall one (bands of whole rows
// of fields) and a very wide one (bands of a few pixel rows, which cut
// through every field and the scuttel), against the picture drawn whole.
TEST_F(Render, BandsJoinWithoutSeams) {
    struct Case {
        int32_t xext, yext, sx, sy;
    };
    for (const Case& c : {Case{3, 6000, 1, 3000}, {21000, 1, 20999, 0}}) {
        SCOPED_TRACE(std::to_string(c.xext) + "x" + std::to_string(c.yext));
        std::unique_ptr<Maze> maze = maze_create(c.xext, c.yext);
        std::srand(5);
        maze_generate(*maze, random_source, 0.75f, 40 * c.xext * c.yext, 20);
        const fs::path file = write_maze(*maze, "large.maz");
        const fs::path out = dir / "large.png";
        const std::string place = std::to_string(c.sx) + "," + std::to_string(c.sy) + ",1";
        const Ran r = run_scuttel({"render", file.string(), "-o", out.string(), "--scuttel", place}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        expect_same(read_rendered(out), *window_picture(*maze, c.sx, c.sy, 1), 1);
    }
}

// File names are bytes: one that is no UTF-8 is written as given, and a
// picture that cannot be written whole is an error.
TEST_F(Render, OutputNamesAndWriteErrors) {
    std::unique_ptr<Maze> maze = sample_maze();
    const fs::path file = write_maze(*maze, "sample.maz");
    const std::string name = (dir / "pic\xff\xfe.png").string();
    Ran r = run_scuttel({"render", file.string(), "-o", name}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(access(name.c_str(), R_OK), 0);
    EXPECT_EQ(read_rendered(name).width, 65u);

    r = run_scuttel({"render", file.string(), "-o", "/dev/full"}, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "write error on file\n/dev/full\n");
    // Only the picture is in the folder: no temporary file is left behind.
    size_t files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        files += e.path().filename() != "stderr.txt";
    EXPECT_EQ(files, 2u);
}
