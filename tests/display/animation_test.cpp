// The scuttel animation with a real scuttel on a small maze, and a fake
// window: a surface, recorded titles, a counted present and a wait that
// records its deadlines instead of sleeping.

#include "display/animation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/bitmap.h"
#include "display/draw.h"
#include "display/geometry.h"
#include "display/trail.h"

namespace {

float speed_setting = 2.5f;
Sprite* slot_sprite = nullptr;
std::vector<std::string> titles;
int presents = 0;
bool stopping_run = false;
std::vector<int64_t> deadlines;
int interrupt_at = 0;  // the wait call that is interrupted; 0 for none

float fake_speed(void*) { return speed_setting; }
Sprite* fake_find_sprite(void*, int32_t id) { return id == 0 ? slot_sprite : nullptr; }
void fake_set_title(void*, const char* text) { titles.emplace_back(text); }
void fake_present(void*) { ++presents; }
bool fake_stopping(void*) { return stopping_run; }

// What the screen shows: the window's pixels as of their last present.
Surface* presented_window = nullptr;
std::unique_ptr<Surface> screen;
std::vector<SurfaceRect> rects;
void screen_present(void*) {
    ++presents;
    screen->pixels = presented_window->pixels;
}
void screen_present_rect(void*, const SurfaceRect& rect) {
    rects.push_back(rect);
    surface_blit(*screen, rect.x, rect.y, rect.width, rect.height, *presented_window, rect.x, rect.y, RasterOp::Copy);
}
bool fake_wait(void*, int64_t deadline_ms) {
    deadlines.push_back(deadline_ms);
    if (static_cast<int>(deadlines.size()) == interrupt_at) {
        stopping_run = true;  // as the run's wait does when it is stopped
        return false;
    }
    return true;
}

// The differences between deadlines, in milliseconds.
std::vector<int64_t> step_lengths() {
    std::vector<int64_t> lengths;
    for (size_t i = 1; i < deadlines.size(); ++i)
        lengths.push_back(deadlines[i] - deadlines[i - 1]);
    return lengths;
}

class Animation : public ::testing::Test {
protected:
    void SetUp() override {
        speed_setting = 2.5f;
        titles.clear();
        presents = 0;
        rects.clear();
        stopping_run = false;
        deadlines.clear();
        interrupt_at = 0;
        frames = bitmap_load(BITMAP_FRAMES);
        mask = bitmap_load(BITMAP_MASK);
        ASSERT_TRUE(frames && mask);
        animation.wait = &fake_wait;
    }

    void TearDown() override {
        if (scuttel)
            scuttel_destroy(std::move(scuttel));
        if (sprite)
            sprite_destroy(std::move(sprite), 0);
        slot_sprite = nullptr;
        presented_window = nullptr;
        screen.reset();
    }

    // A cleared maze of 4 x 3 fields with home at (1, 1), painted into the
    // window; corn as given.
    void make_maze(int32_t home_corn = 0) {
        maze = maze_create(4, 3);
        ASSERT_NE(maze, nullptr);
        maze_set_home(*maze, 1, 1);
        maze_set_cell(*maze, 1, 1, CELL_CORN, static_cast<Cell>(home_corn));
        window = surface_create(16 * maze->xext + 1, 16 * maze->yext + 1);
        ASSERT_NE(window, nullptr);
        draw_maze(*window, *maze);
        animation.window = window.get();
        animation.caption = "wscuttel";
        animation.speed = &fake_speed;
        animation.find_sprite = &fake_find_sprite;
        animation.set_title = &fake_set_title;
        animation.present = &fake_present;
        animation.present_rect = nullptr;
        animation.stopping = &fake_stopping;
        if (to_screen) {
            // Presents copy the window to a screen of its own.
            presented_window = window.get();
            screen = surface_create(window->width, window->height);
            screen->pixels = window->pixels;
            animation.present = &screen_present;
            animation.present_rect = &screen_present_rect;
        }
    }

    // As the run does: the sprite first, then the scuttel, whose creation
    // the observer sees.
    void create(int32_t heading) {
        make_maze_if_needed();
        sprite = sprite_create(window.get(), 13, 13, frames.get(), mask.get());
        ASSERT_NE(sprite, nullptr);
        slot_sprite = sprite.get();
        scuttel = scuttel_create(*maze, 0, heading, &on_scuttel_event, &animation);
        ASSERT_NE(scuttel, nullptr);
    }

    void make_maze_if_needed() {
        if (!maze)
            make_maze();
    }

    // The picture the window must show: the maze as it is now, and the
    // scuttel's frame (row, column) on field (x, y), unless row is -1.
    std::vector<Pixel> expected(int32_t x, int32_t y, int32_t row, int32_t column) const {
        std::unique_ptr<Surface> s = surface_create(window->width, window->height);
        draw_maze(*s, *maze);
        if (row >= 0) {
            std::unique_ptr<Sprite> other = sprite_create(s.get(), 13, 13, frames.get(), mask.get());
            sprite_set_frame(*other, row, column);
            const FieldGeometry geometry = field_geometry(*maze);
            sprite_show(*other, field_sprite_x(geometry, x), field_sprite_y(geometry, y));
            sprite_destroy(std::move(other), 0);
        }
        return s->pixels;
    }

    std::unique_ptr<Surface> frames, mask, window;
    std::unique_ptr<Maze> maze;
    bool to_screen = false;
    std::unique_ptr<Sprite> sprite;
    std::unique_ptr<Scuttel> scuttel;
    ScuttelAnimation animation;
};

}  // namespace

TEST_F(Animation, CreatedPlacesTheScuttelAtHomeAndShowsTheScore) {
    create(0);
    EXPECT_EQ(sprite->shown, 1);
    EXPECT_EQ(window->pixels, expected(1, 1, 0, 0));
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "wscuttel          0");
    EXPECT_GE(presents, 1);
}

TEST_F(Animation, MoveWalksOneFieldInTimedSteps) {
    struct Case {
        float speed;
        size_t steps;
        int64_t step_ms;
    };
    const Case cases[] = {
        {2.5f, 8, 50}, {0.1f, 8, 1250}, {3.99f, 8, 31}, {4.0f, 4, 62},  {5.0f, 4, 50},
        {8.0f, 2, 62}, {15.9f, 2, 31},  {16.0f, 1, 62}, {99.0f, 1, 10},
    };
    for (int32_t heading = 0; heading < 4; ++heading) {
        for (const Case& c : cases) {
            SCOPED_TRACE("heading " + std::to_string(heading) + " speed " + std::to_string(c.speed));
            TearDown();
            SetUp();
            make_maze();
            create(heading);
            speed_setting = c.speed;
            deadlines.clear();
            titles.clear();
            presents = 0;
            ASSERT_EQ(scuttel_move(*scuttel), 0);
            const int32_t x = 1 + DIRECTIONS[static_cast<size_t>(heading)].dx;
            const int32_t y = 1 + DIRECTIONS[static_cast<size_t>(heading)].dy;
            EXPECT_EQ(window->pixels, expected(x, y, heading, 0));
            EXPECT_EQ(deadlines.size(), c.steps);
            for (int64_t length : step_lengths())
                EXPECT_EQ(length, c.step_ms);
            EXPECT_GE(presents, static_cast<int>(c.steps));  // after every step
            ASSERT_EQ(titles.size(), 1u);
            EXPECT_EQ(titles[0], "wscuttel         -1");
        }
    }
}

TEST_F(Animation, MoveStepsAreEvenPixelOffsets) {
    // At speed 5 a move north is 4 steps of 4 pixels upward: watch the
    // sprite between the steps through the wait.
    static std::vector<std::pair<int32_t, int32_t>> positions;
    static Sprite* watched = nullptr;
    positions.clear();
    create(1);
    watched = sprite.get();
    animation.wait = [](void*, int64_t) {
        positions.emplace_back(watched->x, watched->y);
        return true;
    };
    speed_setting = 5.0f;
    scuttel_move(*scuttel);
    positions.emplace_back(sprite->x, sprite->y);
    const int32_t x = 16 * 1 + 1 + 1;
    const int32_t y = 16 * 3 - 16 * 1 - 14;
    EXPECT_EQ(positions,
              (std::vector<std::pair<int32_t, int32_t>>{{x, y}, {x, y - 4}, {x, y - 8}, {x, y - 12}, {x, y - 16}}));
}

TEST_F(Animation, TurnsPlayTheirRowAndEndOnColumnSix) {
    struct Case {
        float speed;
        int32_t heading, sense;  // start heading; +1 left, -1 right
        int32_t row;
        size_t steps;
        int64_t step_ms;
    };
    const Case cases[] = {
        {2.5f, 0, +1, 0, 6, 66},  {2.5f, 0, -1, 4, 6, 66},  {2.5f, 1, +1, 1, 6, 66},  {2.5f, 3, +1, 3, 6, 66},
        {2.5f, 2, -1, 6, 6, 66},  {3.0f, 1, -1, 5, 6, 55},  {4.0f, 0, +1, 0, 2, 125}, {15.0f, 3, -1, 7, 2, 33},
        {16.0f, 2, +1, 2, 1, 62}, {49.0f, 0, -1, 4, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " from " + std::to_string(c.heading) +
                     (c.sense > 0 ? " left" : " right"));
        TearDown();
        SetUp();
        create(c.heading);
        speed_setting = c.speed;
        deadlines.clear();
        scuttel_turn(*scuttel, c.sense);
        EXPECT_EQ(window->pixels, expected(1, 1, c.row, 6));
        EXPECT_EQ(sprite->current_frame_y, 13 * c.row);
        EXPECT_EQ(deadlines.size(), c.steps);
        for (int64_t length : step_lengths())
            EXPECT_EQ(length, c.step_ms);
    }
}

TEST_F(Animation, FastTurnShowsOnlyWithTheNextDrawing) {
    for (float speed : {50.0f, 60.0f}) {
        SCOPED_TRACE(speed);
        TearDown();
        SetUp();
        create(0);
        speed_setting = speed;
        const std::vector<Pixel> before = window->pixels;
        presents = 0;
        scuttel_turn(*scuttel, +1);  // to heading 1, row 0
        EXPECT_EQ(window->pixels, before);
        EXPECT_EQ(presents, 0);
        EXPECT_TRUE(deadlines.empty());
        // The next move draws the new heading's frame.
        ASSERT_EQ(scuttel_move(*scuttel), 0);
        EXPECT_EQ(window->pixels, expected(1, 2, 0, 6));
    }
}

TEST_F(Animation, FieldChangedRedrawsTheDiscUnderTheScuttel) {
    make_maze(3);
    create(0);
    for (int32_t corn : {2, 1, 0}) {
        SCOPED_TRACE(corn);
        presents = 0;
        ASSERT_EQ(scuttel_take(*scuttel, 1), 1);
        EXPECT_EQ(window->pixels, expected(1, 1, 0, 0));
        EXPECT_GE(presents, 1);
    }
    // The saved block holds the redrawn field: moving away leaves the field
    // as the maze has it now, without a disc.
    ASSERT_EQ(scuttel_move(*scuttel), 0);
    EXPECT_EQ(window->pixels, expected(2, 1, 0, 0));
    // Putting corn down elsewhere draws a disc there.
    ASSERT_EQ(scuttel_take(*scuttel, -2), -2);
    EXPECT_EQ(window->pixels, expected(2, 1, 0, 0));
    scuttel_destroy(std::move(scuttel));
    EXPECT_EQ(sprite->shown, 0);
    EXPECT_EQ(window->pixels, expected(0, 0, -1, 0));
}

// A field whose corn changed is drawn again with its marks, and the trail
// that crossed it stays.
TEST_F(Animation, FieldChangedKeepsTheMarksAndTheTrail) {
    make_maze(3);
    Marks marks;
    marks_reset(marks, 4, 3);
    Mark mark;
    mark.kind = MarkKind::Colour;
    mark.x = mark.y = 1;  // home
    mark.colour = 2;
    marks_apply(marks, mark);
    animation.marks = &marks;
    auto picture = [&](Surface& surface) {
        draw_maze(surface, *maze, &marks);
        trail_draw_step(surface, *maze, -1, 0, 0, 0);  // from the field left of home
        return surface.pixels;
    };
    picture(*window);
    create(0);
    ASSERT_EQ(scuttel_take(*scuttel, 2), 2);
    scuttel_destroy(std::move(scuttel));
    std::unique_ptr<Surface> s = surface_create(window->width, window->height);
    EXPECT_EQ(window->pixels, picture(*s));
}

TEST_F(Animation, PresentsOnlyWhatChangedAndTheScreenMissesNothing) {
    // Each step presents the union of the block the sprite left and the one
    // it took; a changed field presents that field; the screen then shows
    // exactly what the window holds, without any whole-window present.
    to_screen = true;
    make_maze(2);
    create(0);
    const SurfaceRect home{16 * 1 + 2, 16 * 3 - 16 * 1 - 14, 13, 13};
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].x, home.x);
    EXPECT_EQ(rects[0].width * rects[0].height, 13 * 13);
    EXPECT_EQ(screen->pixels, window->pixels);

    struct Step {
        const char* what;
        float speed;
        void (*act)(Scuttel&);
        std::vector<SurfaceRect> presented;
    };
    const int32_t x = home.x, y = home.y;
    const SurfaceRect field = draw_cell_bounds(field_geometry(*maze), 1, 1);
    const Step steps[] = {
        {"take", 2.5f, [](Scuttel& s) { scuttel_take(s, 1); }, {field}},
        {"move east",
         5.0f,
         [](Scuttel& s) { scuttel_move(s); },
         {{x, y, 17, 13}, {x + 4, y, 17, 13}, {x + 8, y, 17, 13}, {x + 12, y, 17, 13}}},
        {"turn left", 4.0f, [](Scuttel& s) { scuttel_turn(s, +1); }, {{x + 16, y, 13, 13}, {x + 16, y, 13, 13}}},
        {"move north", 8.0f, [](Scuttel& s) { scuttel_move(s); }, {{x + 16, y - 8, 13, 21}, {x + 16, y - 16, 13, 21}}},
        {"crash", 2.5f, [](Scuttel& s) { scuttel_move(s); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        rects.clear();
        presents = 0;
        speed_setting = step.speed;
        step.act(*scuttel);
        ASSERT_EQ(rects.size(), step.presented.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].x, step.presented[i].x) << i;
            EXPECT_EQ(rects[i].y, step.presented[i].y) << i;
            EXPECT_EQ(rects[i].width, step.presented[i].width) << i;
            EXPECT_EQ(rects[i].height, step.presented[i].height) << i;
        }
        EXPECT_EQ(presents, 0);
        EXPECT_EQ(screen->pixels, window->pixels);
    }
    rects.clear();
    scuttel_destroy(std::move(scuttel));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].width * rects[0].height, 13 * 13);
    EXPECT_EQ(screen->pixels, window->pixels);
    EXPECT_EQ(window->pixels, expected(0, 0, -1, 0));
}

TEST_F(Animation, CrashChangesOnlyTheTitle) {
    create(3);  // facing down from (1, 1): free
    ASSERT_EQ(scuttel_move(*scuttel), 0);
    const std::vector<Pixel> before = window->pixels;
    titles.clear();
    deadlines.clear();
    ASSERT_EQ(scuttel_move(*scuttel), -1);  // the outer wall
    EXPECT_EQ(window->pixels, before);
    EXPECT_TRUE(deadlines.empty());
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "wscuttel        -21");
}

TEST_F(Animation, TitleHoldsTheScoreRightAlignedInTen) {
    create(0);
    const std::pair<int32_t, const char*> cases[] = {
        {0, "wscuttel          0"},          {-20, "wscuttel        -20"},        {12345, "wscuttel      12345"},
        {2147483647, "wscuttel 2147483647"}, {INT32_MIN, "wscuttel -2147483648"},
    };
    for (auto [score, title] : cases) {
        titles.clear();
        scuttel->score = score;
        on_scuttel_event(&animation, *scuttel, ScuttelEvent::ScoreChanged, 0);
        ASSERT_EQ(titles.size(), 1u);
        EXPECT_EQ(titles[0], title);
    }
}

TEST_F(Animation, FullSpeedDrawsNothing) {
    make_maze(4);
    speed_setting = 100.0f;
    const std::vector<Pixel> before = window->pixels;
    create(0);
    scuttel_move(*scuttel);
    scuttel_turn(*scuttel, -1);
    scuttel_take(*scuttel, 1);
    scuttel_move(*scuttel);
    scuttel_move(*scuttel);  // a crash
    scuttel_destroy(std::move(scuttel));
    EXPECT_EQ(window->pixels, before);
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(presents, 0);
    EXPECT_TRUE(deadlines.empty());
    EXPECT_EQ(sprite->shown, 0);
}

TEST_F(Animation, SlowingDownFromFullSpeedPlacesTheScuttelFirst) {
    // Created, fed and moved at full speed, the sprite never stood on the
    // window. Below 100 the next event draws the scuttel where it is, over
    // a picture with the corn as it is now (the home heap shrank unseen).
    struct Case {
        const char* what;
        void (*prepare)(Scuttel&, Maze&);  // more at full speed
        void (*act)(Scuttel&);             // at 2.5
        int32_t x, y, row, column;         // what the window shows then
    };
    const Case cases[] = {
        {"move", [](Scuttel& s, Maze&) { scuttel_turn(s, -1); }, [](Scuttel& s) { scuttel_move(s); }, 2, 2, 0, 0},
        {"left turn", [](Scuttel&, Maze&) {}, [](Scuttel& s) { scuttel_turn(s, +1); }, 1, 2, 1, 6},
        {"pick up", [](Scuttel&, Maze& m) { maze_set_cell(m, 1, 2, CELL_CORN, 5); },
         [](Scuttel& s) { scuttel_take(s, 1); }, 1, 2, 1, 0},
        {"crash", [](Scuttel&, Maze&) {}, [](Scuttel& s) { scuttel_move(s); }, 1, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        make_maze(6);
        speed_setting = 100.0f;
        create(1);
        scuttel_take(*scuttel, 2);
        scuttel_move(*scuttel);  // to (1, 2), the top row
        c.prepare(*scuttel, *maze);
        speed_setting = 2.5f;
        c.act(*scuttel);
        EXPECT_EQ(window->pixels, expected(c.x, c.y, c.row, c.column));
    }
}

TEST_F(Animation, SpeedDownAgainAfterFullSpeedCatchesUp) {
    // Drawn at 2.5, then moves at 100 leave the sprite behind; the next
    // slow move starts from the scuttel's real field.
    create(0);
    speed_setting = 100.0f;
    scuttel_move(*scuttel);  // to (2, 1), unseen
    speed_setting = 20.0f;
    scuttel_move(*scuttel);  // to (3, 1)
    EXPECT_EQ(window->pixels, expected(3, 1, 0, 0));
}

TEST_F(Animation, StopDuringAWalkEndsAtOnce) {
    create(0);
    presents = 0;
    interrupt_at = 3;
    scuttel_move(*scuttel);
    EXPECT_EQ(deadlines.size(), 3u);           // no wait after the interrupted one
    EXPECT_EQ(sprite->x, 16 * 1 + 2 + 2 * 2);  // two steps of 2 pixels drawn
    EXPECT_EQ(presents, 2);
    // Nothing more is drawn or titled while the run is stopping.
    titles.clear();
    const std::vector<Pixel> now = window->pixels;
    scuttel_turn(*scuttel, +1);
    scuttel_take(*scuttel, 1);
    on_scuttel_event(&animation, *scuttel, ScuttelEvent::ScoreChanged, 0);
    EXPECT_EQ(window->pixels, now);
    EXPECT_TRUE(titles.empty());
}
