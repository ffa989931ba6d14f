/*
 * Drives a scuttel through creating, moving, turning, taking and looking on small mazes, then
 * compares its fields, the maze cells and the observer's events with fixed expectations. Most
 * tests build a World, which makes the maze, sets the home, creates the scuttel and empties the
 * two logs, so the logs then hold just what the test's own calls caused. The observer appends to
 * those program-wide logs during each call, and whole lists are compared, so the order and number
 * of events count too. Tests often write load, score or a counter directly to reach a rare state,
 * which fires no event.
 */
#include "sim/scuttel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "maze/maze.h"

namespace {

// One observer call, without the scuttel it came from. The memberwise comparison lets a whole log
// be checked against a list in one EXPECT_EQ.
struct Event {
    ScuttelEvent event;
    int32_t value;
    bool operator==(const Event&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. The event is shown
// as its number because a scoped enum has no stream output of its own.
void PrintTo(const Event& e, std::ostream* os) {
    *os << "{" << static_cast<uint32_t>(e.event) << ", " << e.value << "}";
}

// What the observer sees goes to one log for the whole test program.
std::vector<Event> g_events;
// State seen by the observer at Created and Destroyed, to show the record was
// complete and still intact.
std::vector<int32_t> g_seen_ids;

// The context pointer goes unused since the logs are global. The id is copied during the call
// because after Destroyed there is no scuttel left to ask.
void record(void*, Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    g_events.push_back({event, value});
    if (event == ScuttelEvent::Created || event == ScuttelEvent::Destroyed)
        g_seen_ids.push_back(scuttel.id);
}

// A cleared maze with the home placed and a scuttel on it, the log empty.
struct World {
    // The scuttel keeps a plain pointer to this maze, so the maze has to outlive it.
    std::unique_ptr<Maze> maze;
    std::unique_ptr<Scuttel> scuttel;

    World(int32_t xext, int32_t yext, int32_t home_x, int32_t home_y, int32_t heading = 0) {
        maze = maze_create(xext, yext);
        maze_set_home(*maze, home_x, home_y);
        scuttel = scuttel_create(*maze, 0, heading, record);
        // Emptied after scuttel_create, so the Created event is dropped and a test's expected list
        // begins with its own first call.
        g_events.clear();
        g_seen_ids.clear();
    }
    // Runs before the members are released, so the maze still exists while the scuttel is
    // destroyed. The Destroyed event it logs stays there until the next test clears the log.
    ~World() {
        if (scuttel)
            scuttel_destroy(std::move(scuttel));
    }
    // The CELL_CORN mask confines the write to the corn bits; walls and the home mark in the same
    // cell keep their values.
    void corn(int32_t x, int32_t y, int32_t amount) {
        maze_set_cell(*maze, x, y, CELL_CORN, static_cast<Cell>(amount));
    }
    int32_t corn_at(int32_t x, int32_t y) const { return maze_cell(*maze, x, y) & CELL_CORN; }
};

}  // namespace

TEST(ScuttelCreate, StartsAtHomeAndFiresCreatedOnce) {
    std::unique_ptr<Maze> maze = maze_create(5, 5);
    maze_set_home(*maze, 2, 3);
    g_events.clear();
    g_seen_ids.clear();
    // Id 42 and heading 3 are both nonzero, so a field left at zero would not pass for one that
    // was set.
    std::unique_ptr<Scuttel> scuttel = scuttel_create(*maze, 42, 3, record);
    ASSERT_TRUE(scuttel);
    EXPECT_EQ(g_events, (std::vector<Event>{{ScuttelEvent::Created, 0}}));
    EXPECT_EQ(g_seen_ids, std::vector<int32_t>{42});
    // Starting from -1 shows that scuttel_position really writes both outputs.
    int32_t x = -1, y = -1;
    scuttel_position(*scuttel, x, y);
    // The position is an offset from home, hence 0 although home is at (2, 3).
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(scuttel->id, 42);
    EXPECT_EQ(scuttel_heading(*scuttel), 3);
    EXPECT_EQ(scuttel_load(*scuttel), 0);
    EXPECT_EQ(scuttel->delivered, 0);
    EXPECT_EQ(scuttel->moves, 0);
    EXPECT_EQ(scuttel->crashes, 0);
    EXPECT_EQ(scuttel->score, 0);
    EXPECT_EQ(scuttel->maze, maze.get());

    g_events.clear();
    scuttel_destroy(std::move(scuttel));
    EXPECT_EQ(g_events, (std::vector<Event>{{ScuttelEvent::Destroyed, 0}}));
    // This log was not cleared in between, so it holds the id seen at Created and again at
    // Destroyed.
    EXPECT_EQ(g_seen_ids, (std::vector<int32_t>{42, 42}));
}

TEST(ScuttelCreate, WithoutObserverRunsSilently) {
    std::unique_ptr<Maze> maze = maze_create(3, 3);
    maze_set_cell(*maze, 1, 0, CELL_CORN, 4);
    g_events.clear();
    std::unique_ptr<Scuttel> scuttel = scuttel_create(*maze, 0, 0, nullptr);
    ASSERT_TRUE(scuttel);
    // No home is set here, so the scuttel starts at (0, 0) and one step east reaches the corn at
    // (1, 0). Asking for 12 yields the 4 that lie there. After a left turn it goes north to y = 2,
    // and the third step hits the border.
    EXPECT_EQ(scuttel_move(*scuttel), 0);
    EXPECT_EQ(scuttel_take(*scuttel, 12), 4);
    scuttel_turn(*scuttel, 1);
    EXPECT_EQ(scuttel_move(*scuttel), 0);
    EXPECT_EQ(scuttel_move(*scuttel), 0);
    EXPECT_EQ(scuttel_move(*scuttel), -1);
    scuttel_destroy(std::move(scuttel));
    EXPECT_TRUE(g_events.empty());
}

// A step costs 1 point and fires Moved, then ScoreChanged; a crash costs 20, fires ScoreChanged
// alone and leaves the position as it was. ScoreChanged carries the difference, not the new total.
TEST(ScuttelMove, StepsAndCrashes) {
    struct Case {
        const char* name;
        int32_t heading;
        int32_t result;
        int32_t x, y;  // offset afterwards
        int32_t moves, crashes, score;
        std::vector<Event> events;
    };
    // Home (0, 0) of a cleared 3 by 3 maze: open towards +x and +y, border
    // walls towards -x and -y.
    const Case cases[] = {
        {"east", 0, 0, 1, 0, 1, 0, -1, {{ScuttelEvent::Moved, 0}, {ScuttelEvent::ScoreChanged, -1}}},
        {"north", 1, 0, 0, 1, 1, 0, -1, {{ScuttelEvent::Moved, 1}, {ScuttelEvent::ScoreChanged, -1}}},
        {"west wall", 2, -1, 0, 0, 0, 1, -20, {{ScuttelEvent::ScoreChanged, -20}}},
        {"south wall", 3, -1, 0, 0, 0, 1, -20, {{ScuttelEvent::ScoreChanged, -20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(3, 3, 0, 0, c.heading);
        // A nonzero load shows that neither a step nor a crash loses corn.
        w.scuttel->load = 5;
        EXPECT_EQ(scuttel_move(*w.scuttel), c.result);
        int32_t x = 0, y = 0;
        scuttel_position(*w.scuttel, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w.scuttel->moves, c.moves);
        EXPECT_EQ(w.scuttel->crashes, c.crashes);
        EXPECT_EQ(w.scuttel->score, c.score);
        EXPECT_EQ(w.scuttel->load, 5);
        EXPECT_EQ(g_events, c.events);
    }
}

// From column 3 three steps west reach column 0, giving offset -3; the crash that follows leaves
// it at -3.
TEST(ScuttelMove, OffsetIsRelativeToHome) {
    World w(5, 5, 3, 2, 2);
    EXPECT_EQ(scuttel_move(*w.scuttel), 0);
    EXPECT_EQ(scuttel_move(*w.scuttel), 0);
    EXPECT_EQ(scuttel_move(*w.scuttel), 0);
    EXPECT_EQ(scuttel_move(*w.scuttel), -1);  // the -x border at column 0
    int32_t x = 0, y = 0;
    scuttel_position(*w.scuttel, x, y);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 0);
}

// The score stops at the int32_t limits instead of wrapping. From -2147483640 a crash has room for
// only 8 of its 20 points and ends at the minimum, yet the event still reports -20. From
// -2147483628 it lands on the minimum exactly, and from -2147483627 one above it.
TEST(ScuttelMove, ScoreSaturates) {
    struct Case {
        int32_t heading;  // 0 steps, 2 crashes into the border
        int32_t before, after, reported;
    };
    const Case cases[] = {
        {2, -2147483640, -2147483647 - 1, -20}, {2, -2147483628, -2147483647 - 1, -20},
        {2, -2147483627, -2147483647, -20},     {0, -2147483647 - 1, -2147483647 - 1, -1},
        {0, 2147483647, 2147483646, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        World w(3, 3, 0, 0, c.heading);
        w.scuttel->score = c.before;
        scuttel_move(*w.scuttel);
        EXPECT_EQ(w.scuttel->score, c.after);
        // back() on an empty vector is undefined, so this has to stop the test first. The last
        // event is the one wanted because a step fires Moved before ScoreChanged.
        ASSERT_FALSE(g_events.empty());
        EXPECT_EQ(g_events.back(), (Event{ScuttelEvent::ScoreChanged, c.reported}));
    }
}

// A counter at its maximum stays there, while the move itself still succeeds or fails as usual.
// The step goes to (1, 0), two left turns face west, the next step returns home and the last one
// meets the border.
TEST(ScuttelMove, CountersStayAtTheirTop) {
    World w(3, 3, 0, 0, 0);
    w.scuttel->moves = 2147483647;
    EXPECT_EQ(scuttel_move(*w.scuttel), 0);
    EXPECT_EQ(w.scuttel->moves, 2147483647);
    scuttel_turn(*w.scuttel, 1);
    scuttel_turn(*w.scuttel, 1);
    w.scuttel->crashes = 2147483647;
    scuttel_move(*w.scuttel);  // back home
    EXPECT_EQ(scuttel_move(*w.scuttel), -1);
    EXPECT_EQ(w.scuttel->crashes, 2147483647);
}

// Only the sign of sense counts: zero and above turn left, below zero turns right, by one quarter
// whatever the size. Headings wrap, so left from 3 gives 0 and right from 0 gives 3. The event
// reports 1 or -1, never sense itself, and turning costs no points.
TEST(ScuttelTurn, LeftAndRight) {
    struct Case {
        int32_t heading, sense, after, reported;
    };
    const Case cases[] = {
        {0, 1, 1, 1},          {1, 1, 2, 1},   {2, 1, 3, 1},   {3, 1, 0, 1},   {0, 0, 1, 1},
        {0, 2147483647, 1, 1}, {0, -1, 3, -1}, {3, -1, 2, -1}, {1, -1, 0, -1}, {0, -2147483647 - 1, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.heading) + " sense " + std::to_string(c.sense));
        World w(3, 3, 1, 1, c.heading);
        scuttel_turn(*w.scuttel, c.sense);
        EXPECT_EQ(scuttel_heading(*w.scuttel), c.after);
        EXPECT_EQ(g_events, (std::vector<Event>{{ScuttelEvent::Turned, c.reported}}));
        EXPECT_EQ(w.scuttel->score, 0);
        EXPECT_EQ(w.scuttel->moves, 0);
    }
}

// Starting from each heading makes each run pass the wrap between 3 and 0 once, in both
// directions.
TEST(ScuttelTurn, FourTurnsRestoreTheHeading) {
    for (int32_t sense : {1, -1}) {
        for (int32_t heading = 0; heading < 4; ++heading) {
            World w(3, 3, 1, 1, heading);
            for (int i = 0; i < 4; ++i)
                scuttel_turn(*w.scuttel, sense);
            EXPECT_EQ(scuttel_heading(*w.scuttel), heading) << "sense " << sense;
        }
    }
}

// A positive amount picks up, a negative one puts down, and the result has the same sign with the
// number actually moved. The load holds at most 12 and a field 255: with load 10, asking for 12
// moves 2; putting 5 onto 253 moves -2. At home corn is delivered for 20 points each and the field
// keeps its count, but the room on it still limits the amount: with 250 there, 5 of 7 are
// delivered for 100 points. When nothing moves, no event fires.
TEST(ScuttelTake, PickUpAndPutDown) {
    struct Case {
        const char* name;
        bool on_home;  // the scuttel stands on the home field
        int32_t corn, load, amount;
        int32_t result, corn_after, load_after, delivered, score;
        std::vector<Event> events;
    };
    // The value is 0 however much corn moved, so one constant serves all rows.
    const Event field{ScuttelEvent::FieldChanged, 0};
    const Case cases[] = {
        {"pick up all of a small heap", false, 5, 0, 12, 5, 0, 5, 0, 0, {field}},
        {"pick up until full", false, 200, 10, 12, 2, 198, 12, 0, 0, {field}},
        {"pick up less than there is", false, 9, 0, 3, 3, 6, 3, 0, 0, {field}},
        {"pick up when full", false, 200, 12, 12, 0, 200, 12, 0, 0, {}},
        {"pick up nothing", false, 200, 0, 0, 0, 200, 0, 0, 0, {}},
        {"pick up from an empty field", false, 0, 0, 5, 0, 0, 0, 0, 0, {}},
        {"pick up the most", false, 255, 0, 2147483647, 12, 243, 12, 0, 0, {field}},
        {"put down onto a nearly full heap", false, 253, 5, -12, -2, 255, 3, 0, 0, {field}},
        {"put down part of the load", false, 0, 5, -2, -2, 2, 3, 0, 0, {field}},
        {"put down onto a full heap", false, 255, 5, -12, 0, 255, 5, 0, 0, {}},
        {"put down with nothing carried", false, 0, 0, -12, 0, 0, 0, 0, 0, {}},
        {"put down the most there is", false, 0, 7, -2147483647 - 1, -7, 7, 0, 0, 0, {field}},
        {"deliver at home", true, 0, 7, -12, -7, 0, 0, 7, 140, {{ScuttelEvent::ScoreChanged, 140}}},
        {"deliver the most at home",
         true,
         0,
         12,
         -2147483647 - 1,
         -12,
         0,
         0,
         12,
         240,
         {{ScuttelEvent::ScoreChanged, 240}}},
        {"home field full of corn", true, 255, 7, -12, 0, 255, 7, 0, 0, {}},
        {"home field nearly full", true, 250, 7, -12, -5, 250, 2, 5, 100, {{ScuttelEvent::ScoreChanged, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(5, 5, 2, 2, 0);
        if (!c.on_home) {
            scuttel_move(*w.scuttel);  // onto (3, 2)
            // The step onto the field cost a point and fired events; both are wiped so that the
            // row sees scuttel_take alone.
            w.scuttel->score = 0;
            g_events.clear();
        }
        int32_t x = c.on_home ? 2 : 3;
        w.corn(x, 2, c.corn);
        w.scuttel->load = c.load;
        EXPECT_EQ(scuttel_take(*w.scuttel, c.amount), c.result);
        EXPECT_EQ(w.corn_at(x, 2), c.corn_after);
        // Reads the same field through the scuttel's own position, which must agree with the
        // direct look at the maze.
        EXPECT_EQ(scuttel_corn_here(*w.scuttel), c.corn_after);
        EXPECT_EQ(scuttel_load(*w.scuttel), c.load_after);
        EXPECT_EQ(w.scuttel->delivered, c.delivered);
        EXPECT_EQ(w.scuttel->score, c.score);
        EXPECT_EQ(g_events, c.events);
        // Walls and the home mark are never touched by corn.
        EXPECT_EQ(maze_cell(*w.maze, x, 2) & 0xFF00, c.on_home ? CELL_HOME : 0);
    }
}

// Only 47 points fit below the maximum, so 12 corn worth 240 end at the limit, while the event
// reports the full 240.
TEST(ScuttelTake, DeliveryScoreSaturates) {
    World w(3, 3, 1, 1, 0);
    w.scuttel->score = 2147483600;
    w.scuttel->load = 12;
    EXPECT_EQ(scuttel_take(*w.scuttel, -12), -12);
    EXPECT_EQ(w.scuttel->score, 2147483647);
    EXPECT_EQ(g_events, (std::vector<Event>{{ScuttelEvent::ScoreChanged, 240}}));
}

// A wall hides the corn behind it, so WallAhead wins over CornAhead. Looking fires no event.
TEST(ScuttelLook, WallCornOrFree) {
    struct Case {
        const char* name;
        int32_t heading;
        Cell ahead_corn;  // on (2, 1)
        bool wall;        // between (1, 1) and (2, 1)
        Look want;
    };
    const Case cases[] = {
        {"free", 0, 0, false, Look::Free},
        {"corn ahead", 0, 3, false, Look::CornAhead},
        {"corn behind a wall", 0, 3, true, Look::WallAhead},
        {"wall without corn", 0, 0, true, Look::WallAhead},
        {"corn is not ahead when facing away", 2, 3, false, Look::Free},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w(3, 3, 1, 1, c.heading);
        w.corn(2, 1, c.ahead_corn);
        if (c.wall)
            maze_set_cell(*w.maze, 1, 1, WALL_EAST, WALL_EAST);
        EXPECT_EQ(scuttel_look(*w.scuttel), c.want);
        EXPECT_TRUE(g_events.empty());
    }
}

TEST(ScuttelLook, OnlyOwnFieldCountsForTheWall) {
    // A file may have a wall on one side only: the scuttel's own field decides.
    World w(3, 3, 1, 1, 0);
    // Written straight into the one cell, so (1, 1) has no matching east wall. The scuttel can
    // therefore step east onto (2, 1), but once turned round there it stands on the field that has
    // the wall and is blocked.
    w.maze->cells[maze_index(*w.maze, 2, 1)] |= WALL_WEST;
    EXPECT_EQ(scuttel_look(*w.scuttel), Look::Free);
    EXPECT_EQ(scuttel_move(*w.scuttel), 0);
    scuttel_turn(*w.scuttel, 1);
    scuttel_turn(*w.scuttel, 1);
    EXPECT_EQ(scuttel_look(*w.scuttel), Look::WallAhead);
}

TEST(ScuttelOffGrid, StandsOnAnEmptyField) {
    // A maze without a home puts the scuttel at (-1, -1), outside the grid.
    World w(3, 3, -1, -1, 3);
    w.corn(1, 1, 5);
    EXPECT_EQ(scuttel_look(*w.scuttel), Look::Free);
    EXPECT_EQ(scuttel_corn_here(*w.scuttel), 0);
    EXPECT_EQ(scuttel_take(*w.scuttel, 12), 0);
    w.scuttel->load = 4;
    g_events.clear();
    // The load drops from 4 to 1 and FieldChanged fires although no cell can hold the corn. The
    // scuttel is at its home coordinates, yet off the grid this counts as no delivery: there is no
    // ScoreChanged.
    EXPECT_EQ(scuttel_take(*w.scuttel, -3), -3);
    EXPECT_EQ(scuttel_load(*w.scuttel), 1);
    EXPECT_EQ(g_events, (std::vector<Event>{{ScuttelEvent::FieldChanged, 0}}));
    EXPECT_EQ(scuttel_move(*w.scuttel), 0);
    EXPECT_EQ(w.scuttel->crashes, 0);
    // Checks each cell, so corn put down outside cannot have ended up in some field of the grid
    // through a bad index.
    for (int32_t x = 0; x < 3; ++x)
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(w.corn_at(x, y), x == 1 && y == 1 ? 5 : 0);
}

TEST(ScuttelOffGrid, LooksAtTheGridFromOutside) {
    // Standing just left of the grid and facing it, the scuttel sees the corn
    // of column 0; the grid's own -x border wall does not stop it.
    World w(3, 3, 0, 0, 0);
    // The home is moved after the scuttel was created. Its position is home plus offset, worked
    // out when needed, so it now stands at (-1, 1).
    w.maze->home_x = -1;
    w.maze->home_y = 1;
    w.corn(0, 1, 2);
    EXPECT_EQ(scuttel_look(*w.scuttel), Look::CornAhead);
    EXPECT_EQ(scuttel_move(*w.scuttel), 0);
    EXPECT_EQ(scuttel_corn_here(*w.scuttel), 2);
}

TEST(ScuttelOffGrid, HomeAtTheEdgeOfTheNumbers) {
    // A file may give a home at the largest coordinate; stepping beyond it must
    // not overflow, and the field there is simply outside the grid.
    World w(3, 3, 0, 0, 0);
    // One step east makes the absolute column 2147483648, which does not fit in int32_t, and the
    // later step south goes below the minimum row in the same way.
    w.maze->home_x = 2147483647;
    w.maze->home_y = -2147483647 - 1;
    EXPECT_EQ(scuttel_move(*w.scuttel), 0);
    EXPECT_EQ(scuttel_look(*w.scuttel), Look::Free);
    EXPECT_EQ(scuttel_corn_here(*w.scuttel), 0);
    scuttel_turn(*w.scuttel, -1);
    EXPECT_EQ(scuttel_move(*w.scuttel), 0);
    w.scuttel->load = 1;
    EXPECT_EQ(scuttel_take(*w.scuttel, -1), -1);
    int32_t x = 0, y = 0;
    scuttel_position(*w.scuttel, x, y);
    // The offsets stay small, whatever the home coordinates are.
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, -1);
}
