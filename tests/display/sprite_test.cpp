#include "display/sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Frames of 2 x 2 pixels on a sheet of 3 columns by 2 rows. Frame (r, c) is
// opaque except its top-right pixel, in colour 0x10 * (3 r + c + 1) in each
// channel's low bits, so every frame is told apart on screen.
constexpr int32_t FW = 2;
constexpr int32_t FH = 2;

Pixel frame_color(int32_t row, int32_t column) {
    return static_cast<Pixel>(0x010101 * (0x10 * (3 * row + column + 1)));
}

struct Sheets {
    std::unique_ptr<Surface> frames = surface_create(3 * FW, 2 * FH, PIXEL_BLACK);
    std::unique_ptr<Surface> mask = surface_create(3 * FW, 2 * FH, PIXEL_WHITE);
    Sheets() {
        for (int32_t r = 0; r < 2; ++r)
            for (int32_t c = 0; c < 3; ++c)
                for (int32_t y = 0; y < FH; ++y)
                    for (int32_t x = 0; x < FW; ++x) {
                        if (x == FW - 1 && y == 0)
                            continue;  // transparent
                        surface_set_pixel(*frames, c * FW + x, r * FH + y, frame_color(r, c));
                        surface_set_pixel(*mask, c * FW + x, r * FH + y, PIXEL_BLACK);
                    }
    }
};

// A window whose pixels are all different, so a block put back in the wrong
// place shows.
std::unique_ptr<Surface> window_surface() {
    std::unique_ptr<Surface> w = surface_create(8, 6, 0);
    for (int32_t y = 0; y < w->height; ++y)
        for (int32_t x = 0; x < w->width; ++x)
            surface_set_pixel(*w, x, y, pixel_rgb(200, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    return w;
}

// What the window shows of a sprite with frame (row, column) at (x, y) over
// the original window: transparent pixels show the window.
std::vector<Pixel> expected_window(const Surface& original, int32_t x, int32_t y, int32_t row, int32_t column) {
    std::vector<Pixel> pixels = original.pixels;
    for (int32_t dy = 0; dy < FH; ++dy)
        for (int32_t dx = 0; dx < FW; ++dx) {
            if (dx == FW - 1 && dy == 0)
                continue;
            const int32_t px = x + dx, py = y + dy;
            if (px >= 0 && py >= 0 && px < original.width && py < original.height)
                pixels[static_cast<size_t>(py * original.width + px)] = frame_color(row, column);
        }
    return pixels;
}

// The fake wait: records the deadlines instead of sleeping; interrupts at the
// call numbered stop_at (0 for never).
std::vector<int64_t> sprite_deadlines;
int stop_at = 0;
bool recording_wait(void*, int64_t deadline_ms) {
    sprite_deadlines.push_back(deadline_ms);
    return static_cast<int>(sprite_deadlines.size()) != stop_at;
}

int drawn_calls = 0;
void count_drawn(void*, const Sprite&) { ++drawn_calls; }

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        sprite_deadlines.clear();
        stop_at = 0;
        drawn_calls = 0;
        sprite = sprite_create(window.get(), FW, FH, sheets.frames.get(), sheets.mask.get());
        ASSERT_NE(sprite, nullptr);
    }
    void TearDown() override { sprite_destroy(std::move(sprite), 0); }

    Sheets sheets;
    std::unique_ptr<Surface> window = window_surface();
    std::unique_ptr<Surface> original = window_surface();
    std::unique_ptr<Sprite> sprite;
    const SpritePacing recording{nullptr, &recording_wait, nullptr};
    const SpritePacing counting{nullptr, &recording_wait, &count_drawn};
};

}  // namespace

TEST_F(SpriteTest, NewSpriteIsHiddenAtTheOrigin) {
    EXPECT_EQ(sprite->shown, 0);
    EXPECT_EQ(sprite->x, 0);
    EXPECT_EQ(sprite->y, 0);
    EXPECT_EQ(sprite->current_frame_x, 0);
    EXPECT_EQ(sprite->selected_frame_y, 0);
    EXPECT_EQ(window->pixels, original->pixels);
    EXPECT_EQ(sprite_create(nullptr, FW, FH, sheets.frames.get(), sheets.mask.get()), nullptr);
}

TEST_F(SpriteTest, ShowDrawsMaskedFrameAndHideRestores) {
    EXPECT_EQ(sprite_show(*sprite, 3, 2), 0);
    EXPECT_EQ(sprite->shown, 1);
    EXPECT_EQ(window->pixels, expected_window(*original, 3, 2, 0, 0));
    EXPECT_EQ(sprite_hide(*sprite), 0);
    EXPECT_EQ(window->pixels, original->pixels);
    // Hide twice: the second does nothing and says so.
    EXPECT_EQ(sprite_hide(*sprite), -1);
    EXPECT_EQ(window->pixels, original->pixels);
    // Shown again with both coordinates kept: back where it was.
    sprite_show(*sprite, SPRITE_KEEP, SPRITE_KEEP);
    EXPECT_EQ(window->pixels, expected_window(*original, 3, 2, 0, 0));
}

TEST_F(SpriteTest, ShowOnShownSpriteRedrawsOnlyForAChange) {
    sprite_show(*sprite, 1, 1);
    // A pixel under the sprite's opaque part that a redraw would overwrite.
    surface_set_pixel(*window, 1, 1, 0x777777);
    for (auto [x, y] : {std::pair{SPRITE_KEEP, SPRITE_KEEP}, {1, 1}, {SPRITE_KEEP, 1}, {1, SPRITE_KEEP}}) {
        sprite_show(*sprite, x, y);
        EXPECT_EQ(surface_pixel(*window, 1, 1), 0x777777u) << "redrawn for " << x << "," << y;
    }
    // A newly selected frame redraws in place.
    sprite_set_frame(*sprite, 1, 2);
    EXPECT_EQ(surface_pixel(*window, 1, 1), 0x777777u);  // set_frame draws nothing
    sprite_show(*sprite, SPRITE_KEEP, SPRITE_KEEP);
    EXPECT_EQ(surface_pixel(*window, 1, 1), frame_color(1, 2));
    EXPECT_EQ(sprite->current_frame_x, 2 * FW);
    EXPECT_EQ(sprite->current_frame_y, FH);
    sprite_hide(*sprite);
    EXPECT_EQ(window->pixels, original->pixels);
}

TEST_F(SpriteTest, OverlappingMovesNeverSaveTheSprite) {
    // Each move overlaps the last position; after all of them, hiding must
    // give back the untouched window.
    const std::pair<int32_t, int32_t> path[] = {{2, 2}, {3, 2}, {3, 3}, {2, 2}, {SPRITE_KEEP, 1}, {-1, -1}, {7, 5}};
    for (auto [x, y] : path) {
        sprite_show(*sprite, x, y);
        EXPECT_EQ(window->pixels, expected_window(*original, sprite->x, sprite->y, 0, 0)) << x << "," << y;
    }
    sprite_hide(*sprite);
    EXPECT_EQ(window->pixels, original->pixels);
}

TEST(SpriteSetFrame, SelectsSheetPixelOfRowAndColumn) {
    struct Case {
        int32_t row, column, x, y;
    };
    const Case cases[] = {
        {-1, -5, 0, 0}, {0, 0, 0, 0}, {2, 6, 78, 26}, {1, 0, 0, 13}, {0, 3, 39, 0}, {7, -1, 0, 91},
    };
    Surface window{};
    std::unique_ptr<Sprite> sprite = sprite_create(&window, 13, 13, nullptr, nullptr);
    ASSERT_NE(sprite, nullptr);
    for (const Case& c : cases) {
        sprite_set_frame(*sprite, c.row, c.column);
        EXPECT_EQ(sprite->selected_frame_x, c.x) << c.row << "," << c.column;
        EXPECT_EQ(sprite->selected_frame_y, c.y) << c.row << "," << c.column;
        EXPECT_EQ(sprite->current_frame_x, 0);  // nothing drawn
    }
    sprite_destroy(std::move(sprite), 0);
}

TEST_F(SpriteTest, SetFrameThenShowOnHiddenDrawsTheNewFrame) {
    sprite_set_frame(*sprite, 1, 1);
    sprite_show(*sprite, 4, 0);
    EXPECT_EQ(window->pixels, expected_window(*original, 4, 0, 1, 1));
}

TEST_F(SpriteTest, AnimateMovesAndTurnsStepByStep) {
    struct Case {
        int32_t dx, dy, column_step, steps;
        int32_t end_x, end_y, end_column;
    };
    const Case cases[] = {
        {1, 0, 0, 3, 4, 2, 0},   // column step 0: moves, frame unchanged
        {0, 0, 1, 2, 1, 2, 2},   // dx = dy = 0: the frame changes in place
        {2, -1, 1, 2, 5, 0, 2},  // both
        {1, 1, 1, 0, 1, 2, 0},   // 0 steps: only shown
        {1, 1, 1, -3, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + " step " + std::to_string(c.column_step) +
                     " x" + std::to_string(c.steps));
        sprite_hide(*sprite);
        sprite_set_frame(*sprite, 0, 0);
        sprite->x = 1;
        sprite->y = 2;
        sprite_deadlines.clear();
        drawn_calls = 0;
        EXPECT_EQ(sprite_animate(*sprite, c.dx, c.dy, c.column_step, c.steps, 0.0f, counting), 0);
        EXPECT_EQ(sprite->shown, 1);
        EXPECT_EQ(sprite->x, c.end_x);
        EXPECT_EQ(sprite->y, c.end_y);
        EXPECT_EQ(sprite->current_frame_x, c.end_column * FW);
        EXPECT_EQ(sprite->selected_frame_x, c.end_column * FW);
        EXPECT_EQ(window->pixels, expected_window(*original, c.end_x, c.end_y, 0, c.end_column));
        const size_t steps = c.steps > 0 ? static_cast<size_t>(c.steps) : 0;
        EXPECT_EQ(sprite_deadlines.size(), steps);
        EXPECT_EQ(drawn_calls, static_cast<int>(steps) + 1);  // the first show, then each step
        // What the last drawing changed: the blocks before and after the last
        // step, or the first show's block alone.
        const int32_t from_x = steps > 0 ? c.end_x - c.dx : c.end_x;
        const int32_t from_y = steps > 0 ? c.end_y - c.dy : c.end_y;
        const SurfaceRect want = surface_rect_union({from_x, from_y, FW, FH}, {c.end_x, c.end_y, FW, FH});
        EXPECT_EQ(sprite->changed.x, want.x);
        EXPECT_EQ(sprite->changed.y, want.y);
        EXPECT_EQ(sprite->changed.width, want.width);
        EXPECT_EQ(sprite->changed.height, want.height);
    }
    sprite_hide(*sprite);
    EXPECT_EQ(window->pixels, original->pixels);
}

TEST_F(SpriteTest, AnimateDeadlinesCountFromTheCall) {
    struct Case {
        float delay;
        int64_t step_ms;
    };
    const Case cases[] = {
        {0.05f, 50},  {1.0f / 6.0f / 2.5f, 66},  // truncated to whole milliseconds
        {0.25f, 250}, {0.011f, 11},
        {0.01f, 0},  // 0.01 s or less: no wait between steps
        {0.0f, 0},    {-1.0f, 0},
    };
    for (const Case& c : cases) {
        sprite_deadlines.clear();
        const int64_t before = sprite_clock_ms();
        sprite_animate(*sprite, 1, 0, 0, 4, c.delay, recording);
        const int64_t after = sprite_clock_ms();
        ASSERT_EQ(sprite_deadlines.size(), 4u);
        const int64_t start = sprite_deadlines[0] - c.step_ms;
        EXPECT_GE(start, before) << c.delay;
        EXPECT_LE(start, after) << c.delay;
        for (size_t k = 0; k < sprite_deadlines.size(); ++k)
            EXPECT_EQ(sprite_deadlines[k], start + static_cast<int64_t>(k + 1) * c.step_ms) << c.delay;
    }
}

TEST_F(SpriteTest, InterruptedAnimationStopsAtOnce) {
    sprite_show(*sprite, 0, 0);
    stop_at = 3;  // the third wait is interrupted
    EXPECT_EQ(sprite_animate(*sprite, 1, 1, 1, 6, 0.05f, recording), -1);
    EXPECT_EQ(sprite_deadlines.size(), 3u);
    EXPECT_EQ(sprite->x, 2);  // two steps drawn
    EXPECT_EQ(sprite->y, 2);
    EXPECT_EQ(sprite->shown, 1);
    EXPECT_EQ(window->pixels, expected_window(*original, 2, 2, 0, 2));
    sprite_hide(*sprite);
    EXPECT_EQ(window->pixels, original->pixels);
}

TEST_F(SpriteTest, DefaultWaitSleepsUntilEachDeadline) {
    const int64_t before = sprite_clock_ms();
    sprite_animate(*sprite, 1, 0, 0, 2, 0.015f);
    // A sleep may end late on a busy machine, never early.
    EXPECT_GE(sprite_clock_ms(), before + 30);
}

TEST_F(SpriteTest, DestroyWithFlagsZeroKeepsTheSheets) {
    sprite_show(*sprite, 2, 1);
    sprite_hide(*sprite);
    sprite_destroy(std::move(sprite), 0);
    sprite = sprite_create(window.get(), FW, FH, sheets.frames.get(), sheets.mask.get());
    ASSERT_NE(sprite, nullptr);
    sprite_set_frame(*sprite, 1, 0);
    sprite_show(*sprite, 5, 3);
    EXPECT_EQ(window->pixels, expected_window(*original, 5, 3, 1, 0));
    sprite_hide(*sprite);
}

TEST(SpriteDestroy, FlagsHandOverTheSheets) {
    // Under AddressSanitizer a sheet deleted twice or never shows.
    for (int32_t flags : {0, SPRITE_DELETE_MASK, SPRITE_DELETE_FRAMES, SPRITE_DELETE_MASK | SPRITE_DELETE_FRAMES}) {
        std::unique_ptr<Surface> window = surface_create(4, 4);
        std::unique_ptr<Surface> frames = surface_create(4, 4, PIXEL_BLACK);
        std::unique_ptr<Surface> mask = surface_create(4, 4, PIXEL_WHITE);
        std::unique_ptr<Sprite> sprite = sprite_create(window.get(), 2, 2, frames.get(), mask.get());
        ASSERT_NE(sprite, nullptr);
        if (flags & SPRITE_DELETE_MASK)
            mask.release();
        if (flags & SPRITE_DELETE_FRAMES)
            frames.release();
        sprite_destroy(std::move(sprite), flags);
    }
}
