// scuttel render --recording, run as a process: the pictures at every step
// of a short walk, the animation read back with giflib's decoder and laid
// frame over frame, the trail, a long run, and what is refused. Whether the
// pictures are the window's own is tested beside the window (app_test).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gif_lib.h>

#include "maze/maze.h"
#include "maze/maze_file.h"
#include "tests/support/files.h"
#include "tests/support/png_image.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

// A picture as 0x00RRGGBB pixels, row by row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const Image& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

Image read_png(const fs::path& path) {
    PngImage png = png_image_read(path);
    return {static_cast<int>(png.width), static_cast<int>(png.height), std::move(png.pixels)};
}

// An animation as its decoder shows it: the picture after each frame (every
// frame drawn over the one before), and each frame's delay.
struct Animation {
    int width = 0;
    int height = 0;
    bool loops = false;
    std::vector<Image> shown;  // when asked for
    int frames = 0;
    std::vector<int> delays;
    std::vector<int> frame_pixels;  // the pixels each frame carries
};

Animation read_gif(const fs::path& path, bool pictures = true) {
    Animation out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return out;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return out;
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    Image canvas{gif->SWidth, gif->SHeight, std::vector<uint32_t>(size_t(gif->SWidth) * gif->SHeight, 0)};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& frame = gif->SavedImages[i];
        const GifImageDesc& d = frame.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType c = map->Colors[frame.RasterBits[y * d.Width + x]];
                canvas.pixels[size_t(d.Top + y) * canvas.width + d.Left + x] =
                    (uint32_t{c.Red} << 16) | (uint32_t{c.Green} << 8) | c.Blue;
            }
        ++out.frames;
        if (pictures)
            out.shown.push_back(canvas);
        out.frame_pixels.push_back(d.Width * d.Height);
        GraphicsControlBlock control{};
        out.delays.push_back(DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK ? control.DelayTime : -1);
        for (int e = 0; e < frame.ExtensionBlockCount; ++e)
            if (frame.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE &&
                frame.ExtensionBlocks[e].ByteCount == 11 &&
                std::string(reinterpret_cast<char*>(frame.ExtensionBlocks[e].Bytes), 11) == "NETSCAPE2.0")
                out.loops = true;
    }
    DGifCloseFile(gif, &error);
    return out;
}

// Every pixel scale times each way.
Image scaled(const Image& image, int scale) {
    Image out{image.width * scale, image.height * scale, {}};
    out.pixels.resize(size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[size_t(y) * out.width + x] = image.pixels[size_t(y / scale) * image.width + x / scale];
    return out;
}

// A walk on a cleared 20 x 15 maze with corn on (1, 0) and (1, 1): moves,
// turns both ways, corn taken and put down, a crash into the border.
const char* WALK =
    "printf 'c\\n'; read r\n"
    "printf 'm 0\\n'; read r\n"
    "printf 'l 0 12\\n'; read r\n"
    "printf 't 0 1\\n'; read r\n"
    "printf 'm 0\\n'; read r\n"
    "printf 'l 0 -2\\n'; read r\n"
    "printf 't 0 1\\n'; read r\n"
    "printf 't 0 +1\\n'; read r\n"
    "printf 'm 0\\n'; read r\n"
    "printf 't 0 -1\\n'; read r\n"
    "printf 'm 0\\n'; read r\n"
    "printf 'l 0 -12\\n'; read r\n"
    "printf 'm 0\\n'; read r\n"
    "printf 'd 0\\n'; read r\n";
constexpr int WALK_REQUESTS = 14;

class RecordingRender : public ::testing::Test {
protected:
    // Runs scuttel with args in the scratch folder.
    Ran run(std::vector<std::string> args) {
        args.insert(args.begin(), SCUTTEL_BIN "/scuttel");
        return run_program(args, dir.string());
    }
    // Records the walk into walk.scuttelrec.
    void record_walk() {
        std::unique_ptr<Maze> maze = maze_create(20, 15);
        maze_set_cell(*maze, 1, 0, CELL_CORN, 5);
        maze_set_cell(*maze, 1, 1, CELL_CORN, 3);
        std::FILE* file = std::fopen((dir / "walk.maz").c_str(), "w");
        ASSERT_NE(file, nullptr);
        maze_write(*maze, file);
        std::fclose(file);
        write_script(dir / "walk.sh", WALK);
        Ran ran = run({"run", "--maze", "walk.maz", "--record", "walk.scuttelrec", "./walk.sh"});
        ASSERT_EQ(ran.status, 0) << ran.err;
    }
    Image step(int n, int scale = 1) {
        const std::string out = "step" + std::to_string(n) + ".png";
        Ran ran = run({"render", "--recording", "walk.scuttelrec", "--step", std::to_string(n), "--scale",
                       std::to_string(scale), "-o", out});
        EXPECT_EQ(ran.status, 0) << ran.err;
        return read_png(dir / out);
    }
    ScratchFolder scratch{"recording-render"};
    const fs::path dir = scratch.path();
};

TEST_F(RecordingRender, TheAnimationShowsThePictureOfEveryStepThatChangedIt) {
    record_walk();
    // The pictures after every request; step 0 is the maze before the run.
    std::vector<Image> steps;
    for (int n = 0; n <= WALK_REQUESTS; ++n)
        steps.push_back(step(n));
    ASSERT_EQ(steps[0].width, 321);
    ASSERT_EQ(steps[0].height, 241);
    Ran plain = run({"render", "walk.maz", "-o", "maze.png"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(steps[0], read_png(dir / "maze.png"));
    EXPECT_NE(steps[1], steps[0]);    // the scuttel appears
    EXPECT_NE(steps[2], steps[1]);    // a move
    EXPECT_NE(steps[4], steps[3]);    // a turn
    EXPECT_EQ(steps[13], steps[12]);  // the crash moves nothing
    EXPECT_EQ(steps[14], steps[13]);  // nor does the done request
    // Without --step: after the last request.
    Ran last = run({"render", "--recording", "walk.scuttelrec"});
    ASSERT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(read_png(dir / "walk.png"), steps[WALK_REQUESTS]);
    EXPECT_EQ(step(7, 3), scaled(steps[7], 3));

    // One frame for the picture before the run, then one for each step
    // that changed the picture, each carrying only a part of it.
    std::vector<Image> changed = {steps[0]};
    for (int n = 1; n <= WALK_REQUESTS; ++n)
        if (!(steps[n] == changed.back()))
            changed.push_back(steps[n]);
    Ran made = run({"render", "--recording", "walk.scuttelrec", "-o", "walk.gif", "--scale", "2", "--fps", "4"});
    ASSERT_EQ(made.status, 0) << made.err;
    Animation gif = read_gif(dir / "walk.gif");
    EXPECT_EQ(gif.width, 642);
    EXPECT_EQ(gif.height, 482);
    EXPECT_TRUE(gif.loops);
    ASSERT_EQ(gif.frames, static_cast<int>(changed.size()));
    for (size_t i = 0; i < changed.size(); ++i) {
        EXPECT_TRUE(gif.shown[i] == scaled(changed[i], 2)) << "frame " << i;
        EXPECT_EQ(gif.delays[i], 25) << "frame " << i;
        if (i > 0) {
            EXPECT_LT(gif.frame_pixels[i], 642 * 482 / 100) << "frame " << i;
        }
    }
    // The same recording gives the same bytes every time.
    const std::string first = read_file(dir / "walk.gif");
    ASSERT_EQ(run({"render", "--recording", "walk.scuttelrec", "-o", "walk.gif", "--scale", "2", "--fps", "4"}).status,
              0);
    EXPECT_EQ(read_file(dir / "walk.gif"), first);
}

TEST_F(RecordingRender, TheTrailShowsTheFieldsWalkedAndTheCrashes) {
    record_walk();
    const uint32_t line = 0x1E5AE6, crash = 0xE41A1C;
    struct Case {
        int step;
        bool crashed;
    };
    for (const Case c : {Case{11, false}, Case{13, true}}) {
        SCOPED_TRACE(c.step);
        Image plain = step(c.step);
        Ran ran = run({"render", "--recording", "walk.scuttelrec", "--step", std::to_string(c.step), "--trail", "-o",
                       "trail.png"});
        ASSERT_EQ(ran.status, 0) << ran.err;
        Image trail = read_png(dir / "trail.png");
        ASSERT_EQ(trail.width, plain.width);
        // Where the pictures differ the trail's colours show, nowhere else.
        int lines = 0, crashes = 0;
        for (size_t i = 0; i < plain.pixels.size(); ++i)
            if (trail.pixels[i] != plain.pixels[i]) {
                lines += trail.pixels[i] == line;
                crashes += trail.pixels[i] == crash;
                ASSERT_TRUE(trail.pixels[i] == line || trail.pixels[i] == crash)
                    << "pixel " << i % trail.width << "," << i / trail.width;
            }
        EXPECT_GT(lines, 0);
        EXPECT_EQ(crashes, c.crashed ? 9 : 0);  // a 3 x 3 mark
        // The walk (0,0) -> (1,0) -> (1,1) -> (1,0) -> (0,0): the line from
        // the middle of (1,0) up to the middle of (1,1) crosses the line
        // between them; none leads on to (2,0).
        const int origin_y = 16 * 15;
        auto at = [&](int x, int y) { return trail.pixels[size_t(y) * trail.width + x]; };
        EXPECT_EQ(at(1 + 16 + 7, origin_y - 16), line);
        EXPECT_NE(at(1 + 16 + 16, origin_y - 8), line);
    }
    // The animation draws the trail as it goes: its last frame is the
    // picture of the last step.
    Ran made = run({"render", "--recording", "walk.scuttelrec", "--trail", "-o", "trail.gif"});
    ASSERT_EQ(made.status, 0) << made.err;
    Ran last = run({"render", "--recording", "walk.scuttelrec", "--trail", "-o", "last.png"});
    ASSERT_EQ(last.status, 0) << last.err;
    Animation gif = read_gif(dir / "trail.gif");
    ASSERT_FALSE(gif.shown.empty());
    EXPECT_TRUE(gif.shown.back() == read_png(dir / "last.png"));
}

TEST_F(RecordingRender, ALongRunMakesAnAnimationOfAllItsMoves) {
    // 10,000 moves back and forth along the bottom row of the cleared
    // 20 x 15 maze: 19 moves, a half turn, 19 moves back, ...
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    std::string maze_text;
    {
        char* bytes = nullptr;
        size_t size = 0;
        std::FILE* stream = open_memstream(&bytes, &size);
        maze_write(*maze, stream);
        std::fclose(stream);
        maze_text.assign(bytes, size);
        std::free(bytes);
    }
    std::string escaped;
    for (char c : maze_text)
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::ofstream out(dir / "long.scuttelrec");
    out << "{\"format\":\"scuttel-recording\",\"version\":1,\"maze\":\"" << escaped
        << "\",\"controller\":\"x\",\"arguments\":[],\"seed\":null,\"started\":\"2026-12-22T08:00:00Z\"}\n";
    int n = 0;
    auto request = [&](const char* text) {
        ++n;
        out << "{\"n\":" << n << ",\"ms\":" << n << ",\"request\":\"" << text << "\",\"reply\":\"x\"}\n";
    };
    request("c");
    int moves = 0, turns = 0;
    while (moves < 10000) {
        for (int i = 0; i < 19 && moves < 10000; ++i, ++moves)
            request("m 0");
        if (moves < 10000) {
            request("t 0 1");
            request("t 0 1");
            turns += 2;
        }
    }
    request("d 0");
    out.close();

    Ran ran = run({"render", "--recording", "long.scuttelrec", "-o", "long.gif"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    Animation gif = read_gif(dir / "long.gif", false);
    EXPECT_EQ(gif.width, 321);
    EXPECT_EQ(gif.height, 241);
    // The maze, the scuttel appearing, then a frame for every move and turn.
    EXPECT_EQ(gif.frames, 2 + moves + turns);
    EXPECT_EQ(gif.delays.front(), 10);
    EXPECT_LT(fs::file_size(dir / "long.gif"), 8u << 20);
}

TEST_F(RecordingRender, WhatIsRefusedAndACutRecording) {
    record_walk();
    const std::string text = read_file(dir / "walk.scuttelrec");
    // Cut in the middle of the line of request 6: the picture of request 5.
    size_t at = 0;
    for (int line = 0; line < 6; ++line)
        at = text.find('\n', at) + 1;
    write_file(dir / "cut.scuttelrec", text.substr(0, at + 10));
    Image fifth = step(5);
    Ran cut = run({"render", "--recording", "cut.scuttelrec", "-o", "cut.png"});
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(read_png(dir / "cut.png"), fifth);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {"a step beyond the end",
         {"render", "--recording", "walk.scuttelrec", "--step", "15"},
         "--step 15, but the recording holds 14 requests"},
        {"a step for a GIF",
         {"render", "--recording", "walk.scuttelrec", "--step", "3", "-o", "a.gif"},
         "--step is for a picture"},
        {"fps for a PNG", {"render", "--recording", "walk.scuttelrec", "--fps", "5"}, "--fps is for an animation"},
        {"a maze and a recording", {"render", "walk.maz", "--recording", "walk.scuttelrec"}, "either a .maz FILE"},
        {"a step without a recording", {"render", "walk.maz", "--step", "2"}, "need --recording"},
        {"no marks without a recording", {"render", "walk.maz", "--no-marks"}, "need --recording"},
        {"a place for the scuttel", {"render", "--recording", "walk.scuttelrec", "--scuttel", "1,1,0"}, "no --scuttel"},
        {"over the recording",
         {"render", "--recording", "walk.scuttelrec", "-o", "walk.scuttelrec"},
         "would overwrite the recording"},
        {"no recording", {"render", "--recording", "missing.scuttelrec"}, "missing.scuttelrec"},
    };
    for (const Case& c : cases) {
        Ran ran = run(c.args);
        EXPECT_EQ(ran.status, 2) << c.name;
        EXPECT_NE(ran.err.find(c.error), std::string::npos) << c.name << ": " << ran.err;
    }
    EXPECT_EQ(read_file(dir / "walk.scuttelrec"), text);
}

// A walk with marks: a colour, a text, a believed wall, a mark outside the
// maze, and a clear.
const char* MARKED_WALK =
    "printf 'c\\n'; read r\n"
    "printf 'p 0 0 9\\n'; read r\n"
    "printf 'w 1 0 12\\n'; read r\n"
    "printf 'm 0\\n'; read r\n"
    "printf 'b 1 0 1 2\\n'; read r\n"
    "printf 'p 30 0 3\\n'; read r\n"
    "printf 'e\\n'; read r\n"
    "printf 'm 0\\n'; read r\n"
    "printf 'd 0\\n'; read r\n";
constexpr int MARKED_REQUESTS = 9;

// The picture at each step shows the marks as they stood then, and
// --no-marks the same picture without them; the animation shows them too.
TEST_F(RecordingRender, MarksShowAtTheirStepsAndNoMarksLeavesThemOut) {
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    maze_set_cell(*maze, 1, 0, CELL_CORN, 5);
    std::FILE* file = std::fopen((dir / "marked.maz").c_str(), "w");
    ASSERT_NE(file, nullptr);
    maze_write(*maze, file);
    std::fclose(file);
    write_script(dir / "marked.sh", MARKED_WALK);
    ASSERT_EQ(run({"run", "--maze", "marked.maz", "--record", "marked.scuttelrec", "./marked.sh"}).status, 0);
    auto picture = [&](const char* recording, int n, bool marks) {
        std::vector<std::string> args = {"render",          "--recording", recording, "--step",
                                         std::to_string(n), "-o",          "p.png"};
        if (!marks)
            args.push_back("--no-marks");
        Ran ran = run(args);
        EXPECT_EQ(ran.status, 0) << ran.err;
        return read_png(dir / "p.png");
    };
    // The fields whose pixels differ between the two pictures.
    auto fields_differing = [](const Image& a, const Image& b) {
        std::vector<std::pair<int, int>> fields;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            if (a.pixels[i] != b.pixels[i]) {
                const int x = (static_cast<int>(i % a.width) - 1) / 16;
                const int y = 14 - static_cast<int>(i / a.width) / 16;
                if (std::find(fields.begin(), fields.end(), std::make_pair(x, y)) == fields.end())
                    fields.push_back({x, y});
            }
        std::sort(fields.begin(), fields.end());
        return fields;
    };
    using Fields = std::vector<std::pair<int, int>>;
    const Fields expected[] = {{}, {}, {{0, 0}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}},
                               {}, {}, {}};
    std::vector<Image> marked;
    for (int n = 0; n <= MARKED_REQUESTS; ++n) {
        SCOPED_TRACE(n);
        marked.push_back(picture("marked.scuttelrec", n, true));
        EXPECT_EQ(fields_differing(marked.back(), picture("marked.scuttelrec", n, false)), expected[n]);
    }
    EXPECT_EQ(marked[6], marked[5]);  // the mark outside the maze draws nothing
    Ran made = run({"render", "--recording", "marked.scuttelrec", "-o", "marked.gif"});
    ASSERT_EQ(made.status, 0) << made.err;
    Animation gif = read_gif(dir / "marked.gif");
    bool colour_shown = false;
    for (const Image& frame : gif.shown)
        colour_shown = colour_shown || frame == marked[2];
    EXPECT_TRUE(colour_shown) << "no frame shows the coloured home field";
    EXPECT_TRUE(gif.shown.back() == marked[MARKED_REQUESTS]);

    // Made when the letters were errors: its run ended at the first mark, and
    // every picture after it is the one before.
    std::string text = read_file(dir / "marked.scuttelrec");
    const std::string version = "\"version\":2";
    text.replace(text.find(version), version.size(), "\"version\":1");
    write_file(dir / "old.scuttelrec", text);
    for (int n : {2, 3, MARKED_REQUESTS})
        EXPECT_EQ(picture("old.scuttelrec", n, true), marked[1]) << n;
}

}  // namespace

// A maze file may name a home outside its grid, even at the end of 32 bits:
// the scuttel's picture is then placed in 64 bits, far off the picture, and
// the picture shows the maze alone. (Under the sanitizer build an overflow
// would be reported on standard error.)
TEST_F(RecordingRender, AHomeAtTheEndOfThirtyTwoBitsDrawsTheMazeAlone) {
    write_file(dir / "far.maz", "2 1 -7 2147483647\n5800 1000\n");
    write_script(dir / "far.sh",
                 "printf 'c\\n'; read r; printf 'm 0\\n'; read r; printf 't 0 1\\n'; read r; printf 'm 0\\n'; read r; "
                 "printf 'd 0\\n'; read r\n");
    Ran ran = run({"run", "--maze", "far.maz", "--record", "far.scuttelrec", "./far.sh"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    for (const char* out : {"far.png", "far.gif"}) {
        ran = run({"render", "--recording", "far.scuttelrec", "--trail", "-o", out});
        EXPECT_EQ(ran.status, 0) << out << ": " << ran.err;
        EXPECT_EQ(ran.err.find("runtime error"), std::string::npos) << out << ": " << ran.err;
    }
    // The same pixels as the maze's own picture: no scuttel on it.
    ASSERT_EQ(run({"render", "far.maz", "-o", "alone.png"}).status, 0);
    EXPECT_EQ(read_png(dir / "far.png").pixels, read_png(dir / "alone.png").pixels);
}
