#pragma once

#include <cstdint>
#include <memory>

#include "maze/maze.h"

// What a scuttel reports to its observer.
enum class ScuttelEvent : uint32_t {
    Created = 0,       // value 0
    Destroyed = 1,     // value 0
    Moved = 2,         // value: the heading of the step
    Turned = 3,        // value: +1 left, -1 right
    FieldChanged = 4,  // value 0: the corn of the scuttel's field changed
    ScoreChanged = 5,  // value: nominal change (-1, -20, +20 per grain)
};

// What lies ahead of the scuttel.
enum class Look : int32_t {
    Free = 0,
    CornAhead = 1,
    WallAhead = 2,
};

struct Scuttel;

// Told synchronously, on the acting thread, after every change; context is
// the one given to scuttel_create.
using ScuttelObserver = void (*)(void* context, Scuttel& scuttel, ScuttelEvent event, int32_t value);

struct Scuttel {
    int32_t id;
    int32_t offset_x;  // field relative to the maze's home field
    int32_t offset_y;
    int32_t heading;  // 0..3
    int32_t load;     // 0..12
    int32_t delivered;
    int32_t moves;
    int32_t crashes;
    int32_t score;             // saturates at INT32_MIN and INT32_MAX
    Maze* maze;                // borrowed
    ScuttelObserver observer;  // may be null
    void* observer_context;    // handed to the observer
};

// Creates a scuttel on the home field; fires Created before it returns.
// Returns null (firing nothing) when memory runs out.
std::unique_ptr<Scuttel> scuttel_create(Maze& maze, int32_t id, int32_t heading, ScuttelObserver observer = nullptr,
                                        void* observer_context = nullptr);

// Fires Destroyed, then frees the scuttel.
void scuttel_destroy(std::unique_ptr<Scuttel> scuttel);

// The scuttel's offset from the home field.
void scuttel_position(const Scuttel& scuttel, int32_t& x, int32_t& y);
int32_t scuttel_heading(const Scuttel& scuttel);
int32_t scuttel_load(const Scuttel& scuttel);

// Corn on the scuttel's field, 0..255.
int32_t scuttel_corn_here(const Scuttel& scuttel);

Look scuttel_look(const Scuttel& scuttel);

// Steps forward: 0 after a step, -1 after a crash into a wall.
int32_t scuttel_move(Scuttel& scuttel);

// Turns left for sense >= 0, right for sense < 0.
void scuttel_turn(Scuttel& scuttel, int32_t sense);

// Picks up (amount >= 0) or puts down (amount < 0) corn; returns the grains
// moved, positive for a pick-up, negative for a put-down, 0 for none.
int32_t scuttel_take(Scuttel& scuttel, int32_t amount);
