/*
 * Checks the three known bitmaps and the codec that reads and writes them. The sheet tests cut
 * single frames out of the frame sheet with frame(), which turns pixels into characters, so
 * turned_left() and mouth_angle() can work on text and a failed comparison prints a readable
 * picture. The generator test compares stored bytes with freshly encoded art, while the codec test
 * paints a small picture and damages copies of its encoded file. Each test loads or builds its own
 * surfaces, so the tests share no state and need no order.
 */
#include "display/bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "display/images/art.h"

namespace {

constexpr Pixel RED = pixel_rgb(255, 0, 0);
// The centre of a frame is at index 6 and its last index is 12; the code below writes both as
// plain numbers, so a change here has to reach them too.
constexpr int32_t FRAME = 13;

// Frame (row, column) of a sheet as rows of characters: '.' black, 'r' red,
// 'w' white, '?' anything else.
std::vector<std::string> frame(const Surface& sheet, int32_t row, int32_t column) {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < FRAME; ++y) {
        std::string line;
        for (int32_t x = 0; x < FRAME; ++x) {
            const Pixel p = surface_pixel(sheet, column * FRAME + x, row * FRAME + y);
            line += p == PIXEL_BLACK ? '.' : p == RED ? 'r' : p == PIXEL_WHITE ? 'w' : '?';
        }
        rows.push_back(line);
    }
    return rows;
}

// The frame turned a quarter counterclockwise on screen.
std::vector<std::string> turned_left(const std::vector<std::string>& f) {
    // Column x becomes row 12 - x and row y becomes column y. The middle of the right edge, (row
    // 6, column 12), lands at (row 0, column 6), so a mouth facing right ends up facing up.
    std::vector<std::string> out(FRAME, std::string(FRAME, ' '));
    for (int32_t y = 0; y < FRAME; ++y)
        for (int32_t x = 0; x < FRAME; ++x)
            out[12 - x][y] = f[y][x];
    return out;
}

// The direction of the mouth in degrees counterclockwise from the right:
// the mean offset of the black pixels inside the body's disc.
double mouth_angle(const std::vector<std::string>& f) {
    double sx = 0, sy = 0;
    for (int32_t y = 0; y < FRAME; ++y)
        for (int32_t x = 0; x < FRAME; ++x) {
            // Offsets from the centre (6, 6). Rows grow downwards, so y is negated to make angles
            // run counterclockwise.
            const int32_t dx = x - 6, dy = 6 - y;
            // The limit keeps the black corners outside the disc from counting as mouth: (6, 2)
            // gives 40 and is in, (5, 5) gives 50 and is out.
            if (dx * dx + dy * dy <= 42 && f[y][x] == '.') {
                sx += dx;
                sy += dy;
            }
        }
    // The sums serve as well as the mean, because dividing both by the same count leaves the angle
    // unchanged. The result lies between -180 and 180.
    return std::atan2(sy, sx) * 180 / std::numbers::pi;
}

std::unique_ptr<Surface> load(int32_t resource) {
    std::unique_ptr<Surface> s = bitmap_load(resource);
    // ASSERT_NE needs a function returning void, so this only records the failure, and callers
    // must still check for null before they use the surface.
    EXPECT_NE(s, nullptr) << resource;
    return s;
}

}  // namespace

TEST(BitmapLoad, KnowsItsThreeBitmaps) {
    struct Case {
        int32_t resource, width, height;
    };
    for (const Case& c : {Case{3841, 100, 100}, {3842, 91, 104}, {3843, 91, 104}}) {
        std::unique_ptr<Surface> s = bitmap_load(c.resource);
        ASSERT_NE(s, nullptr) << c.resource;
        EXPECT_EQ(s->width, c.width);
        EXPECT_EQ(s->height, c.height);
    }
    // 3840 and 3844 lie directly outside the accepted range, so an off-by-one at either end shows.
    for (int32_t other : {0, -1, 256, 3840, 3844})
        EXPECT_EQ(bitmap_load(other), nullptr) << other;
}

TEST(BitmapFiles, AreWhatTheGeneratorMakes) {
    // If this fails, display/images no longer matches its generator: run
    // the images target and commit the files it writes.
    std::unique_ptr<Surface> frames = art_frames();
    // The mask is made from the frames, so they have to be checked before the dereference on the
    // next line.
    ASSERT_NE(frames, nullptr);
    std::unique_ptr<Surface> mask = art_mask(*frames);
    std::unique_ptr<Surface> about = art_about();
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(about, nullptr);
    const struct {
        int32_t resource;
        std::vector<uint8_t> made;
    } cases[] = {
        {BITMAP_ABOUT, bitmap_encode(*about)},
        {BITMAP_FRAMES, bitmap_encode(*frames)},
        {BITMAP_MASK, bitmap_encode(*mask)},
    };
    for (const auto& c : cases) {
        const std::span<const uint8_t> file = bitmap_file(c.resource);
        // Passing both end iterators makes files of different lengths unequal, instead of reading
        // past the shorter one.
        EXPECT_TRUE(std::equal(file.begin(), file.end(), c.made.begin(), c.made.end())) << c.resource;
    }
}

TEST(FrameSheet, ThreeColoursAndAMaskExactlyWhereNotBlack) {
    std::unique_ptr<Surface> sheet = load(BITMAP_FRAMES);
    std::unique_ptr<Surface> mask = load(BITMAP_MASK);
    ASSERT_TRUE(sheet && mask);
    int32_t red = 0, white = 0;
    for (int32_t y = 0; y < sheet->height; ++y)
        for (int32_t x = 0; x < sheet->width; ++x) {
            const Pixel p = surface_pixel(*sheet, x, y);
            ASSERT_TRUE(p == PIXEL_BLACK || p == RED || p == PIXEL_WHITE) << x << "," << y;
            red += p == RED;
            white += p == PIXEL_WHITE;
            // The mask is the inverse of the body: white where the sheet is black, black under red
            // and white alike.
            ASSERT_EQ(surface_pixel(*mask, x, y), p == PIXEL_BLACK ? PIXEL_WHITE : PIXEL_BLACK) << x << "," << y;
        }
    EXPECT_GT(red, 56 * 80);  // every frame has a body...
    EXPECT_GE(white, 56);     // ...and an eye
}

TEST(FrameSheet, EveryFrameIsADiscThirteenAcrossWithAnEye) {
    std::unique_ptr<Surface> sheet = load(BITMAP_FRAMES);
    ASSERT_NE(sheet, nullptr);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 7; ++c) {
            const std::vector<std::string> f = frame(*sheet, r, c);
            // Start values lie outside the frame on the wrong side, so an entirely black frame
            // touches none of the edges and fails below.
            int32_t eye = 0, left = FRAME, right = -1, top = FRAME, bottom = -1;
            for (int32_t y = 0; y < FRAME; ++y)
                for (int32_t x = 0; x < FRAME; ++x) {
                    if (f[y][x] == '.')
                        continue;
                    eye += f[y][x] == 'w';
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            EXPECT_GE(eye, 1) << r << "," << c;
            // The mouth takes one side; the other three reach the frame's
            // edges.
            EXPECT_EQ((left == 0) + (right == 12) + (top == 0) + (bottom == 12) >= 3, true) << r << "," << c;
        }
}

TEST(FrameSheet, ColumnZeroOfRowFacesItsHeadingAndTurnsEndOnTheNext) {
    std::unique_ptr<Surface> sheet = load(BITMAP_FRAMES);
    ASSERT_NE(sheet, nullptr);
    const std::vector<std::string> right = frame(*sheet, 0, 0);
    // Heading 0 faces right: the mouth opens there, the back is red.
    EXPECT_EQ(right[6][12], '.');
    EXPECT_EQ(right[6][0], 'r');
    std::vector<std::string> facing = right;
    // Rows 0 to 3 hold left turns and rows 4 to 7 right turns, both by starting heading. Column 6
    // has turned by 90 degrees, so for h = 0 the left turn ending here is row 3 and the right turn
    // is row 5.
    for (int32_t h = 0; h < 4; ++h) {
        SCOPED_TRACE("heading " + std::to_string(h));
        EXPECT_EQ(frame(*sheet, h, 0), facing);                // left turns start facing h
        EXPECT_EQ(frame(*sheet, h + 4, 0), facing);            // so do right turns
        EXPECT_EQ(frame(*sheet, (h + 3) % 4, 6), facing);      // a left turn ends on h + 1
        EXPECT_EQ(frame(*sheet, (h + 1) % 4 + 4, 6), facing);  // a right turn ends on h - 1
        facing = turned_left(facing);
    }
}

TEST(FrameSheet, MouthTurnsFifteenDegreesPerColumn) {
    std::unique_ptr<Surface> sheet = load(BITMAP_FRAMES);
    ASSERT_NE(sheet, nullptr);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 7; ++c) {
            // Row 5, column 2 is a right turn from heading 1: 90 - 30 = 60 degrees.
            const double expected = r < 4 ? 90.0 * r + 15.0 * c : 90.0 * (r - 4) - 15.0 * c;
            // Adding 720 keeps the dividend positive, since fmod takes its sign from it. The step
            // below then maps 180 to 360 onto negative values, so 359 counts as 1 degree off, not
            // 359.
            double diff = std::fmod(mouth_angle(frame(*sheet, r, c)) - expected + 720.0, 360.0);
            if (diff > 180)
                diff -= 360;
            EXPECT_LT(std::abs(diff), 6.0) << "row " << r << " column " << c;
        }
}

TEST(BitmapCodec, RoundTripAndBadFiles) {
    std::unique_ptr<Surface> s = surface_create(5, 3, 0);  // 15 bytes a row, padded to 16
    // Red depends on x alone and green on y alone, so every pixel is unique and a swapped axis or
    // flipped row order cannot pass.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            surface_set_pixel(*s, x, y, pixel_rgb(10u * x, 20u * y, 7));
    std::vector<uint8_t> file = bitmap_encode(*s);
    EXPECT_EQ(file.size(), 54u + 16u * 3u);
    std::unique_ptr<Surface> back = bitmap_decode(file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 5);
    EXPECT_EQ(back->pixels, s->pixels);

    // Rows top down: a negative height.
    std::vector<uint8_t> top_down = file;
    const int32_t minus_three = -3;
    std::memcpy(&top_down[22], &minus_three, 4);
    // The encoded file stores the bottom row first. Copying stored row 2 - y to place y reverses
    // that, padding included, so the decoded picture must stay the same.
    for (int32_t y = 0; y < 3; ++y)
        std::copy_n(file.begin() + 54 + 16 * (2 - y), 16, top_down.begin() + 54 + 16 * y);
    back = bitmap_decode(top_down);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pixels, s->pixels);

    struct Bad {
        const char* what;
        size_t at;
        uint8_t value;
    };
    // Each case spoils one header field of a good file. Byte 21 is the highest of the
    // little-endian width at 18, so 0x7F there turns 5 into 0x7F000005.
    for (const Bad& bad : {Bad{"not BM", 0, 'X'},
                           {"8 bits", 28, 8},
                           {"compressed", 30, 1},
                           {"zero width", 18, 0},
                           {"huge width", 21, 0x7F}}) {
        std::vector<uint8_t> broken = file;
        if (bad.at == 18)
            std::fill_n(broken.begin() + 18, 4, 0);
        else
            broken[bad.at] = bad.value;
        EXPECT_EQ(bitmap_decode(broken), nullptr) << bad.what;
    }
    // An empty file, one byte short of the 54-byte header, and one byte short at the end. That
    // last byte is only row padding, yet its absence must be refused too.
    for (size_t cut : {size_t{0}, size_t{53}, file.size() - 1}) {
        std::vector<uint8_t> truncated(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_EQ(bitmap_decode(truncated), nullptr) << cut;
    }
}
