#include "sim/scuttel.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <new>

namespace {

constexpr int32_t MAX_LOAD = 12;
constexpr int32_t STEP_COST = 1;
constexpr int32_t CRASH_COST = 20;
constexpr int32_t GRAIN_REWARD = 20;

int32_t saturate(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The field under the scuttel. The sum of home and offset can leave the 32-bit
// range (a file may put the home anywhere); such a position lies outside every
// grid, so it is reported as not on the grid at all.
struct Field {
    bool addressable;
    int32_t x;
    int32_t y;
};

Field scuttel_field(const Scuttel& scuttel, int32_t dx, int32_t dy) {
    int64_t x = int64_t{scuttel.maze->home_x} + scuttel.offset_x + dx;
    int64_t y = int64_t{scuttel.maze->home_y} + scuttel.offset_y + dy;
    if (x != saturate(x) || y != saturate(y))
        return {false, 0, 0};
    return {true, static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

Cell field_cell(const Maze& maze, const Field& field) {
    return field.addressable ? maze_cell(maze, field.x, field.y) : 0;
}

void field_set_corn(Maze& maze, const Field& field, int32_t corn) {
    if (field.addressable)
        maze_set_cell(maze, field.x, field.y, CELL_CORN, static_cast<Cell>(corn));
}

void notify(Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    if (scuttel.observer)
        scuttel.observer(scuttel.observer_context, scuttel, event, value);
}

// Counters only grow; at the top of their range they stay there instead of
// wrapping into negative numbers.
void count(int32_t& counter, int32_t by) { counter = saturate(int64_t{counter} + by); }

}  // namespace

std::unique_ptr<Scuttel> scuttel_create(Maze& maze, int32_t id, int32_t heading, ScuttelObserver observer,
                                        void* observer_context) {
    std::unique_ptr<Scuttel> scuttel{new (std::nothrow) Scuttel{}};
    if (!scuttel)
        return nullptr;
    scuttel->id = id;
    scuttel->heading = heading;
    scuttel->maze = &maze;
    scuttel->observer = observer;
    scuttel->observer_context = observer_context;
    notify(*scuttel, ScuttelEvent::Created, 0);
    return scuttel;
}

void scuttel_destroy(std::unique_ptr<Scuttel> scuttel) {
    assert(scuttel);
    notify(*scuttel, ScuttelEvent::Destroyed, 0);
    scuttel.reset();
}

void scuttel_position(const Scuttel& scuttel, int32_t& x, int32_t& y) {
    x = scuttel.offset_x;
    y = scuttel.offset_y;
}

int32_t scuttel_heading(const Scuttel& scuttel) { return scuttel.heading; }

int32_t scuttel_load(const Scuttel& scuttel) { return scuttel.load; }

int32_t scuttel_corn_here(const Scuttel& scuttel) {
    return field_cell(*scuttel.maze, scuttel_field(scuttel, 0, 0)) & CELL_CORN;
}

Look scuttel_look(const Scuttel& scuttel) {
    const Direction& direction = DIRECTIONS[static_cast<size_t>(scuttel.heading & 3)];
    if (field_cell(*scuttel.maze, scuttel_field(scuttel, 0, 0)) & direction.wall)
        return Look::WallAhead;
    Cell ahead = field_cell(*scuttel.maze, scuttel_field(scuttel, direction.dx, direction.dy));
    return (ahead & CELL_CORN) ? Look::CornAhead : Look::Free;
}

int32_t scuttel_move(Scuttel& scuttel) {
    const Direction& direction = DIRECTIONS[static_cast<size_t>(scuttel.heading & 3)];
    if (field_cell(*scuttel.maze, scuttel_field(scuttel, 0, 0)) & direction.wall) {
        count(scuttel.crashes, 1);
        scuttel.score = saturate(int64_t{scuttel.score} - CRASH_COST);
        notify(scuttel, ScuttelEvent::ScoreChanged, -CRASH_COST);
        return -1;
    }
    // Off the grid nothing stops the scuttel; after 2^31 steps one way the
    // offset wraps around rather than overflowing.
    scuttel.offset_x =
        static_cast<int32_t>(static_cast<uint32_t>(scuttel.offset_x) + static_cast<uint32_t>(direction.dx));
    scuttel.offset_y =
        static_cast<int32_t>(static_cast<uint32_t>(scuttel.offset_y) + static_cast<uint32_t>(direction.dy));
    count(scuttel.moves, 1);
    scuttel.score = saturate(int64_t{scuttel.score} - STEP_COST);
    notify(scuttel, ScuttelEvent::Moved, scuttel.heading);
    notify(scuttel, ScuttelEvent::ScoreChanged, -STEP_COST);
    return 0;
}

void scuttel_turn(Scuttel& scuttel, int32_t sense) {
    if (sense >= 0) {
        scuttel.heading = static_cast<int32_t>((static_cast<uint32_t>(scuttel.heading) + 1) & 3);
        notify(scuttel, ScuttelEvent::Turned, +1);
    } else {
        scuttel.heading = static_cast<int32_t>((static_cast<uint32_t>(scuttel.heading) + 3) & 3);
        notify(scuttel, ScuttelEvent::Turned, -1);
    }
}

int32_t scuttel_take(Scuttel& scuttel, int32_t amount) {
    Field field = scuttel_field(scuttel, 0, 0);
    Cell cell = field_cell(*scuttel.maze, field);
    int32_t corn = cell & CELL_CORN;

    if (amount >= 0) {
        int32_t n = std::min(amount, corn);
        if (scuttel.load + n > MAX_LOAD)
            n = MAX_LOAD - scuttel.load;
        if (n <= 0)
            return 0;
        field_set_corn(*scuttel.maze, field, corn - n);
        scuttel.load += n;
        notify(scuttel, ScuttelEvent::FieldChanged, 0);
        return n;
    }

    // The magnitude of -2147483648 has no 32-bit counterpart; taken as
    // 2147483648 it asks for more than can ever be put down.
    int64_t wanted = -int64_t{amount};
    int32_t n = static_cast<int32_t>(std::min<int64_t>({scuttel.load, wanted, 255 - corn}));
    if (n <= 0)
        return 0;
    if (cell & CELL_HOME) {
        // Delivered corn leaves the maze: the field keeps its count.
        count(scuttel.delivered, n);
        scuttel.score = saturate(int64_t{scuttel.score} + int64_t{GRAIN_REWARD} * n);
        notify(scuttel, ScuttelEvent::ScoreChanged, GRAIN_REWARD * n);
    } else {
        field_set_corn(*scuttel.maze, field, corn + n);
        notify(scuttel, ScuttelEvent::FieldChanged, 0);
    }
    scuttel.load -= n;
    return -n;
}
