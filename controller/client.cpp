/*
 * Speaks the controller's side of a line protocol. Each action sends one request with send, checks
 * the reply's letter and id with expect, then reads the new values into the CtlScuttel with
 * read_two. The reply is read to its end before the next request goes out, which keeps the two
 * streams in step. A failed write or a malformed reply ends the process through ctl_fatal, so
 * callers have no error to check for.
 */
#include "controller/client.h"

#include <cstdarg>
#include <cstdlib>

namespace {

// Indexed by the negated code, so the order must follow CtlError: -2 picks "read error on pipe".
const char* const MESSAGES[] = {
    "no error", "not enough memory", "read error on pipe", "write error on pipe", "unknown error",
};

CtlLink link_of(const CtlScuttel& scuttel) { return scuttel.link ? *scuttel.link : CtlLink{}; }

// Writes one request and flushes it: the simulator waits for the whole line.
void send(const CtlScuttel& scuttel, const char* format, ...) {
    const CtlLink link = link_of(scuttel);
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(link.out, format, args);
    va_end(args);
    if (n < 0 || std::fflush(link.out) != 0)
        ctl_fatal(link, CTL_WRITE_ERROR);
}

// Reads the reply's letter and id; the id must be the scuttel's.
void expect(const char* format, const CtlScuttel& scuttel) {
    int32_t id;
    // A wrong letter stops the match before the id is stored, so the count is tested before id is
    // read.
    if (std::fscanf(link_of(scuttel).in, format, &id) != 1 || id != scuttel.id)
        ctl_fatal(link_of(scuttel), CTL_READ_ERROR);
}

void read_two(const CtlScuttel& scuttel, int32_t& a, int32_t& b, const char* format = " %d %d") {
    if (std::fscanf(link_of(scuttel).in, format, &a, &b) != 2)
        ctl_fatal(link_of(scuttel), CTL_READ_ERROR);
}

}  // namespace

void ctl_fatal(const CtlLink& link, int32_t code, ...) {
    // Keeps -code inside MESSAGES: 3 or -9 becomes -4, the last entry.
    if (code > 0 || code < CTL_UNKNOWN)
        code = CTL_UNKNOWN;
    std::fprintf(stderr, "\n%s: ", link.program ? link.program : "cscuttel");
    va_list args;
    va_start(args, code);
    std::vfprintf(stderr, MESSAGES[-code], args);
    va_end(args);
    std::exit(code);
}

int32_t ctl_move(CtlScuttel& s) {
    int32_t old_x = s.x, old_y = s.y;
    send(s, "m %d\n", s.id);
    expect(" m %d", s);
    read_two(s, s.x, s.y);
    read_two(s, s.look, s.corn_here);
    return s.x == old_x && s.y == old_y ? -1 : 0;
}

void ctl_turn(CtlScuttel& s, int32_t sense) {
    send(s, "t %d %d\n", s.id, sense);
    expect(" t %d", s);
    read_two(s, s.heading, s.look, "%d %d");
}

int32_t ctl_take(CtlScuttel& s, int32_t amount) {
    int32_t old_load = s.load;
    send(s, "l %d %d\n", s.id, amount);
    expect(" l %d", s);
    read_two(s, s.corn_here, s.load);
    return s.load - old_load;
}

int32_t ctl_drop(CtlScuttel& s, int32_t amount) {
    int32_t old_load = s.load;
    // Taking and dropping share the letter l and differ by sign: a drop of 12 is sent as -12.
    send(s, "l %d %d\n", s.id, -amount);
    expect(" l %d", s);
    read_two(s, s.corn_here, s.load);
    return old_load - s.load;
}

void ctl_position(const CtlScuttel& s, int32_t& x, int32_t& y) {
    x = s.x;
    y = s.y;
}

int32_t ctl_look(const CtlScuttel& s) { return s.look; }

int32_t ctl_corn_here(const CtlScuttel& s) { return s.corn_here; }
