// scuttel.hpp: the scuttel's controller protocol for C++ programs.
//
// One header, nothing to link, C++17 and the standard library only:
//
//     #include "scuttel.hpp"
//
//     int main() {
//         scuttel::Scuttel s;          // sends the create request
//         while (!s.wall_ahead())
//             s.move();
//         s.done();
//     }
//
// Build: c++ -std=c++17 -o mine mine.cpp (add -I with this folder when the
// header is not installed where the compiler looks).
//
// Every call sends one request on standard output, flushes it, reads the
// whole reply line from standard input and checks it: its letter, its id
// and its count of numbers. The accessors give what the last replies said.
//
// Errors are exceptions of type scuttel::Error, whose what() names the
// request and what was wrong, for example
//     move (m 0): reply out of step: expected 'm' with 5 numbers, got "t 0 1 2"
// and whose kind() says which of the four it is. After an error every
// further request throws it again: the protocol is out of step for good.
//
// Standard output belongs to the protocol: the simulator reads every line
// there as a request, so a std::cout of your own ends the run with an
// error. Print what you want to see with scuttel::log (standard error): the
// window shows it in the controller's console, scuttel run on the terminal.
//
// A write to a simulator that has gone would end the program with SIGPIPE;
// the constructor therefore ignores that signal, and the write throws
// Error::Kind::Gone instead.

#pragma once

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <string>

namespace scuttel {

// Headings: where the scuttel faces. EAST is +x (right on screen).
constexpr int EAST = 0;
constexpr int NORTH = 1;
constexpr int WEST = 2;
constexpr int SOUTH = 3;

// Looks: what lies on the field ahead.
constexpr int FREE = 0;
constexpr int CORN = 1;
constexpr int WALL = 2;

// The most corn the scuttel carries.
constexpr int MAX_LOAD = 12;

// Writes its arguments to standard error, separated by blanks, and a line
// end. For your own messages: standard output is the protocol's.
template <typename... Values>
void log(const Values&... values) {
    const char* separator = "";
    ((std::cerr << separator << values, separator = " "), ...);
    std::cerr << std::endl;
}

// What a failed request throws.
class Error : public std::runtime_error {
public:
    enum class Kind {
        Gone,       // the simulator has gone: end of input, or a write failed
        OutOfStep,  // a reply that does not answer the request
        Refused,    // "c -1": the simulator gave no scuttel
        Usage,      // a call after done, or a negative amount
    };
    Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The scuttel, as the simulator last reported it.
class Scuttel {
public:
    // Sends the create request "c". Throws Error: Refused when the simulator
    // gives no scuttel ("c -1"), or another kind.
    Scuttel() {
#ifdef SIGPIPE
        std::signal(SIGPIPE, SIG_IGN);
#endif
        int v[7] = {0};
        int n = exchange("create", "c", 'c', v, 7, 1);
        if (n == 1 && v[0] == -1)
            fail(Error::Kind::Refused, "create", "c",
                 "the simulator gave no scuttel (\"c -1\"): this run has one already");
        if (n == 1)
            fail(Error::Kind::OutOfStep, "create", "c",
                 "reply out of step: expected 'c' with 7 numbers, got \"c " + std::to_string(v[0]) + "\"");
        id_ = v[0];
        check("create", "c", v,
              {{"id", 0, 0, INT_MAX},
               {"heading", 3, 0, 3},
               {"look", 4, 0, 2},
               {"corn here", 5, 0, INT_MAX},
               {"load", 6, 0, MAX_LOAD}});
        x_ = v[1];
        y_ = v[2];
        heading_ = v[3];
        look_ = v[4];
        corn_here_ = v[5];
        load_ = v[6];
    }

    Scuttel(const Scuttel&) = delete;
    Scuttel& operator=(const Scuttel&) = delete;

    // Steps forward. Returns true when the scuttel changed its field, false
    // when a wall stopped it (a crash).
    bool move() {
        std::string request = "m " + std::to_string(id_);
        int v[5] = {0};
        ready("move", request);
        exchange("move", request.c_str(), 'm', v, 5, 0);
        check("move", request.c_str(), v, {{"look", 3, 0, 2}, {"corn here", 4, 0, INT_MAX}});
        bool moved = v[1] != x_ || v[2] != y_;
        x_ = v[1];
        y_ = v[2];
        look_ = v[3];
        corn_here_ = v[4];
        return moved;
    }

    // Turns by sense: 0 or more turns left, less than 0 right.
    void turn(int sense) {
        std::string request = "t " + std::to_string(id_) + " " + std::to_string(sense);
        const char* verb = sense >= 0 ? "turn left" : "turn right";
        int v[3] = {0};
        ready(verb, request);
        exchange(verb, request.c_str(), 't', v, 3, 0);
        check(verb, request.c_str(), v, {{"heading", 1, 0, 3}, {"look", 2, 0, 2}});
        heading_ = v[1];
        look_ = v[2];
    }

    // A quarter turn to the left or to the right.
    void turn_left() { turn(1); }
    void turn_right() { turn(-1); }

    // Picks up at most amount grains (12: as many as fit). Returns the grains
    // picked up.
    int pick_up(int amount = MAX_LOAD) { return load_request("pick up", amount, 1); }

    // Puts down at most amount grains, by default the whole load; on the
    // home field they count for the score. Returns the grains put down.
    int put_down(int amount = MAX_LOAD) { return load_request("put down", amount, -1); }

    // Sends the done request, the last one, and reads its reply; the
    // simulator then ends the program.
    void done() {
        std::string request = "d " + std::to_string(id_);
        int v[1] = {0};
        ready("done", request);
        done_ = true;
        exchange("done", request.c_str(), 'd', v, 1, 0);
        check("done", request.c_str(), v, {});
    }

    int id() const { return id_; }
    int x() const { return x_; }  // field relative to the home field, (0, 0)
    int y() const { return y_; }
    int heading() const { return heading_; }  // EAST ... SOUTH
    int look() const { return look_; }        // FREE, CORN or WALL
    int corn_here() const { return corn_here_; }
    int load() const { return load_; }  // 0 to MAX_LOAD

    bool wall_ahead() const { return look_ == WALL; }
    bool corn_ahead() const { return look_ == CORN; }
    bool at_home() const { return x_ == 0 && y_ == 0; }

private:
    struct Range {
        const char* name;
        int index, low, high;
    };

    int id_ = 0, x_ = 0, y_ = 0, heading_ = 0, look_ = 0, corn_here_ = 0, load_ = 0;
    bool done_ = false;
    bool failed_ = false;
    Error::Kind failed_kind_ = Error::Kind::Usage;
    std::string failed_message_;

    [[noreturn]] void fail(Error::Kind kind, const char* verb, const std::string& request, const std::string& what) {
        failed_ = true;
        failed_kind_ = kind;
        failed_message_ = std::string(verb) + " (" + request + "): " + what;
        throw Error(kind, failed_message_);
    }

    // Refuses a request after an error or after done.
    void ready(const char* verb, const std::string& request) {
        if (failed_)
            throw Error(failed_kind_,
                        std::string(verb) + " (" + request + "): not sent after the earlier error: " + failed_message_);
        if (done_)
            fail(Error::Kind::Usage, verb, request, "the run is over: done() was called");
    }

    int load_request(const char* verb, int amount, int sign) {
        std::string request = "l " + std::to_string(id_) + " " + std::to_string(sign * amount);
        ready(verb, request);
        if (amount < 0)
            fail(Error::Kind::Usage, verb, request, "amount " + std::to_string(amount) + ": it must be 0 or more");
        int v[3] = {0};
        exchange(verb, request.c_str(), 'l', v, 3, 0);
        check(verb, request.c_str(), v, {{"corn here", 1, 0, INT_MAX}, {"load", 2, 0, MAX_LOAD}});
        int change = v[2] - load_;
        corn_here_ = v[1];
        load_ = v[2];
        return sign * change;
    }

    // At most 60 bytes of a reply for a message, line end dropped and
    // unprintable bytes shown as '?'.
    static std::string quote(const char* line) {
        std::string out;
        for (size_t i = 0; line[i] != '\0' && line[i] != '\n' && i < 60; i++) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            out += (c < 0x20 || c >= 0x7f) ? '?' : static_cast<char>(c);
        }
        return out;
    }

    // Sends request, reads its reply and checks that it is letter followed
    // by count numbers (or other_count, when that is not 0), which go into
    // values. Returns the count of numbers.
    int exchange(const char* verb, const char* request, char letter, int* values, int count, int other_count) {
        if (std::fputs(request, stdout) == EOF || std::putchar('\n') == EOF || std::fflush(stdout) == EOF) {
            int e = errno;
            std::clearerr(stdout);
            fail(Error::Kind::Gone, verb, request,
                 std::string("the simulator has gone: cannot send the request (") + std::strerror(e) + ")");
        }
        char line[256];
        if (std::fgets(line, sizeof line, stdin) == nullptr) {
            if (std::ferror(stdin))
                fail(Error::Kind::Gone, verb, request,
                     std::string("the simulator has gone: cannot read the reply (") + std::strerror(errno) + ")");
            fail(Error::Kind::Gone, verb, request, "the simulator has gone: no reply");
        }
        size_t length = std::strlen(line);
        if (length == 0 || line[length - 1] != '\n') {
            if (length + 1 >= sizeof line)
                fail(Error::Kind::OutOfStep, verb, request,
                     "reply out of step: a reply line longer than 254 bytes: \"" + quote(line) + "...\"");
            fail(Error::Kind::Gone, verb, request,
                 "the simulator has gone in the middle of the reply \"" + quote(line) + "\"");
        }

        // The letter, then numbers, each after a blank: "m 0 1 0 2 0".
        int most = count > other_count ? count : other_count;
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        bool good = *p == letter;
        int n = 0;
        if (good) {
            p++;
            for (;;) {
                const char* start = p;
                while (*p == ' ' || *p == '\t')
                    p++;
                if (*p == '\r' || *p == '\n')
                    break;
                char* end;
                errno = 0;
                long v = std::strtol(p, &end, 10);
                if (p == start || end == p || errno != 0 || v < INT_MIN || v > INT_MAX || n == most ||
                    (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')) {
                    good = false;
                    break;
                }
                values[n++] = static_cast<int>(v);
                p = end;
            }
        }
        if (!good || (n != count && (other_count == 0 || n != other_count)))
            fail(Error::Kind::OutOfStep, verb, request,
                 std::string("reply out of step: expected '") + letter + "' with " + std::to_string(count) +
                     (count == 1 ? " number" : " numbers") + ", got \"" + quote(line) + "\"");
        return n;
    }

    // Checks the echoed id, then each listed value against its range.
    void check(const char* verb, const char* request, const int* values, std::initializer_list<Range> ranges) {
        if (values[0] != id_)
            fail(Error::Kind::OutOfStep, verb, request,
                 "reply out of step: expected id " + std::to_string(id_) + ", got " + std::to_string(values[0]));
        for (const Range& r : ranges) {
            int v = values[r.index];
            if (v < r.low || v > r.high)
                fail(Error::Kind::OutOfStep, verb, request,
                     std::string("reply out of step: ") + r.name + " " + std::to_string(v) + " is out of range");
        }
    }
};

}  // namespace scuttel
