#include "controller/client.h"

#include <cstdarg>
#include <cstdlib>

namespace {

const char* program_name = "cscuttel";
std::FILE* in_stream = nullptr;
std::FILE* out_stream = nullptr;

const char* const MESSAGES[] = {
    "no error",
    "not enough memory",
    "read error on pipe",
    "write error on pipe",
    "unknown error",
};

// Writes one request and flushes it: the simulator waits for the whole line.
void send(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(ctl_out(), format, args);
    va_end(args);
    if (n < 0 || std::fflush(ctl_out()) != 0)
        ctl_fatal(CTL_WRITE_ERROR);
}

// Reads the reply's letter and id; the id must be the scuttel's.
void expect(const char* format, const CtlScuttel& scuttel) {
    int32_t id;
    if (std::fscanf(ctl_in(), format, &id) != 1 || id != scuttel.id)
        ctl_fatal(CTL_READ_ERROR);
}

void read_two(int32_t& a, int32_t& b, const char* format = " %d %d") {
    if (std::fscanf(ctl_in(), format, &a, &b) != 2)
        ctl_fatal(CTL_READ_ERROR);
}

}  // namespace

void ctl_init(const char* program, std::FILE* in, std::FILE* out) {
    program_name = program ? program : "cscuttel";
    in_stream = in;
    out_stream = out;
}

std::FILE* ctl_in() {
    return in_stream ? in_stream : stdin;
}

std::FILE* ctl_out() {
    return out_stream ? out_stream : stdout;
}

void ctl_fatal(int32_t code, ...) {
    if (code > 0 || code < CTL_UNKNOWN)
        code = CTL_UNKNOWN;
    std::fprintf(stderr, "\n%s: ", program_name);
    va_list args;
    va_start(args, code);
    std::vfprintf(stderr, MESSAGES[-code], args);
    va_end(args);
    std::exit(code);
}

int32_t ctl_move(CtlScuttel& s) {
    int32_t old_x = s.x, old_y = s.y;
    send("m %d\n", s.id);
    expect(" m %d", s);
    read_two(s.x, s.y);
    read_two(s.look, s.corn_here);
    return s.x == old_x && s.y == old_y ? -1 : 0;
}

void ctl_turn(CtlScuttel& s, int32_t sense) {
    send("t %d %d\n", s.id, sense);
    expect(" t %d", s);
    read_two(s.heading, s.look, "%d %d");
}

int32_t ctl_take(CtlScuttel& s, int32_t amount) {
    int32_t old_load = s.load;
    send("l %d %d\n", s.id, amount);
    expect(" l %d", s);
    read_two(s.corn_here, s.load);
    return s.load - old_load;
}

int32_t ctl_drop(CtlScuttel& s, int32_t amount) {
    int32_t old_load = s.load;
    send("l %d %d\n", s.id, -amount);
    expect(" l %d", s);
    read_two(s.corn_here, s.load);
    return old_load - s.load;
}

void ctl_position(const CtlScuttel& s, int32_t& x, int32_t& y) {
    x = s.x;
    y = s.y;
}

int32_t ctl_look(const CtlScuttel& s) {
    return s.look;
}

int32_t ctl_corn_here(const CtlScuttel& s) {
    return s.corn_here;
}
