#pragma once

#include <cstdint>
#include <cstdio>

// The controller's end of the protocol: its name for error messages and its
// two streams.
struct CtlLink {
    const char* program = "cscuttel";
    std::FILE* in = stdin;    // the replies
    std::FILE* out = stdout;  // the requests
};

// The controller's picture of its scuttel, as the simulator last reported it.
struct CtlScuttel {
    int32_t id;
    int32_t x;  // offset of its field from the home field
    int32_t y;
    int32_t heading;  // 0..3
    int32_t look;     // 0 free, 1 corn ahead, 2 wall ahead
    int32_t corn_here;
    int32_t load;
    const CtlLink* link = nullptr;  // its streams; null: standard input and output
};

// The controller's errors, which are also its exit codes.
enum CtlError : int32_t {
    CTL_OK = 0,
    CTL_NO_MEMORY = -1,
    CTL_READ_ERROR = -2,
    CTL_WRITE_ERROR = -3,
    CTL_UNKNOWN = -4,
};

// Writes "\n<program>: <message of code>" to standard error and exits with
// code; a code outside 0..-4 becomes -4. Does not return.
[[noreturn]] void ctl_fatal(const CtlLink& link, int32_t code, ...);

// Steps forward: 0 when the scuttel changed its field, -1 when a wall kept
// it where it was.
int32_t ctl_move(CtlScuttel& scuttel);

// Turns left for sense >= 0, right for sense < 0.
void ctl_turn(CtlScuttel& scuttel, int32_t sense);

// Picks up to amount grains; returns how many were picked up.
int32_t ctl_take(CtlScuttel& scuttel, int32_t amount);

// Puts down up to amount grains; returns how many were put down.
int32_t ctl_drop(CtlScuttel& scuttel, int32_t amount);

// What the record holds; they send nothing.
void ctl_position(const CtlScuttel& scuttel, int32_t& x, int32_t& y);
int32_t ctl_look(const CtlScuttel& scuttel);
int32_t ctl_corn_here(const CtlScuttel& scuttel);

// Lets the scuttel wander for 50 steps, picking up corn on its way and
// putting its load down on the home field. Returns 0.
int32_t ctl_wander(CtlScuttel& scuttel);
