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
//         s.paint(s.x(), s.y(), scuttel::LIGHT_BLUE);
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
// An Error that the program does not catch ends it with the message on
// standard error ("scuttel: ...") and the exit status 1 (Gone), 2
// (OutOfStep), 3 (Refused) or 4 (Usage), as the C library does.
//
// Arguments are ints: the compiler refuses a floating-point amount or
// sense; what a call does not take (a negative amount, a colour above 16, a
// side above 3, a text longer than 8 characters) throws Error::Kind::Usage
// naming the call and the argument, for example
//     put down: amount -3 is not a whole number from 0 to 2147483647
// and nothing is sent.
//
// Marks. paint, write and believe draw what your program thinks onto a
// field (relative to the home field, as x() and y()), clear_marks takes
// every mark away. They change nothing of the scuttel; each returns true
// when the field is one of the maze, false when it lies outside it (nothing
// is drawn then).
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
#include <exception>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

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

// The colours of the marks' palette (paint); NO_COLOUR takes a field's
// colour away.
constexpr int NO_COLOUR = 0;
constexpr int RED = 1;
constexpr int ORANGE = 2;
constexpr int YELLOW = 3;
constexpr int LIME = 4;
constexpr int GREEN = 5;
constexpr int DARK_GREEN = 6;
constexpr int TEAL = 7;
constexpr int CYAN = 8;
constexpr int LIGHT_BLUE = 9;
constexpr int BLUE = 10;
constexpr int NAVY = 11;
constexpr int PURPLE = 12;
constexpr int LAVENDER = 13;
constexpr int PINK = 14;
constexpr int BROWN = 15;
constexpr int GRAY = 16;

// What a program believes of a side of a field (believe): nothing known,
// open, or WALL (2), the look's value for a wall.
constexpr int UNKNOWN = 0;
constexpr int OPEN = 1;

// The most characters of a field's text (write).
constexpr int TEXT_MOST = 8;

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
    // The exit status of a program that this error ends: 1 to 4.
    int exit_status() const { return static_cast<int>(kind_) + 1; }

private:
    Kind kind_;
};

namespace detail {

// The handler that was there before ours.
inline std::terminate_handler& earlier_terminate() {
    static std::terminate_handler handler = nullptr;
    return handler;
}

// An Error nobody caught ends the program as the C library does: its
// message on standard error and its exit status, not an abort. Anything
// else goes to the handler that was there before.
[[noreturn]] inline void terminate_on_error() {
    if (std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const Error& error) {
            std::fprintf(stderr, "scuttel: %s\n", error.what());
            std::fflush(nullptr);
            std::_Exit(error.exit_status());
        } catch (...) {
        }
    }
    if (earlier_terminate() && earlier_terminate() != terminate_on_error)
        earlier_terminate()();
    std::abort();
}

}  // namespace detail

// The scuttel, as the simulator last reported it.
class Scuttel {
public:
    // Sends the create request "c". Throws Error: Refused when the simulator
    // gives no scuttel ("c -1"), or another kind.
    Scuttel() {
#ifdef SIGPIPE
        std::signal(SIGPIPE, SIG_IGN);
#endif
        std::terminate_handler earlier = std::set_terminate(detail::terminate_on_error);
        if (earlier != detail::terminate_on_error)
            detail::earlier_terminate() = earlier;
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

    // A quarter turn by sense: 0 or more turns left, less than 0 right; only
    // the sign counts (turn(2) is one quarter turn). Returns nothing: the
    // new heading() and look() tell where the scuttel faces.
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

    // A sense or an amount is a whole number: 2.5 is refused by the
    // compiler rather than cut to 2.
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    void turn(T) = delete;
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    int pick_up(T) = delete;
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    int put_down(T) = delete;

    // Colours field (x, y), relative to home, with colour (RED ... GRAY;
    // NO_COLOUR takes it away). False when the field lies outside the maze.
    bool paint(int x, int y, int colour) {
        argument("paint", "colour", colour, 0, GRAY);
        return mark("paint", "p " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(colour), 'p');
    }

    // Writes text on field (x, y), relative to home: at most TEXT_MOST
    // printable ASCII characters ("" takes the text away). False when the
    // field lies outside the maze.
    bool write(int x, int y, const std::string& text) {
        bool printable = text.size() <= TEXT_MOST;
        for (char c : text)
            printable = printable && c >= 0x20 && c < 0x7f;
        if (!printable) {
            unchecked("write");
            fail(Error::Kind::Usage, "write", "",
                 "text \"" + quote(text.c_str()) + "\" is not 0 to " + std::to_string(TEXT_MOST) +
                     " printable ASCII characters");
        }
        std::string request = "w " + std::to_string(x) + " " + std::to_string(y);
        if (!text.empty())
            request += " " + text;
        return mark("write", request, 'w');
    }
    bool write(int x, int y, const char* text) { return write(x, y, std::string(text)); }

    // Writes a number, or anything else that << prints, on field (x, y).
    template <class Value>
    bool write(int x, int y, const Value& value) {
        std::ostringstream text;
        text << value;
        return write(x, y, text.str());
    }

    // Tells what the program believes of side (EAST ... SOUTH) of field
    // (x, y), relative to home: WALL, OPEN or UNKNOWN. False when the field
    // lies outside the maze.
    bool believe(int x, int y, int side, int belief) {
        argument("believe", "side", side, 0, 3);
        argument("believe", "belief", belief, 0, 2);
        return mark("believe",
                    "b " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(side) + " " +
                        std::to_string(belief),
                    'b');
    }

    // Takes every mark away.
    void clear_marks() { mark("clear marks", "e", 'e'); }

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

    // The message names the request, or only the verb when there is none.
    [[noreturn]] void fail(Error::Kind kind, const char* verb, const std::string& request, const std::string& what) {
        failed_ = true;
        failed_kind_ = kind;
        failed_message_ = std::string(verb) + (request.empty() ? "" : " (" + request + ")") + ": " + what;
        throw Error(kind, failed_message_);
    }

    // Refuses any call after an error, naming only the call.
    void unchecked(const char* verb) {
        if (failed_)
            throw Error(failed_kind_, std::string(verb) + ": not sent after the earlier error: " + failed_message_);
    }

    // An argument the call does not take: nothing is sent.
    void argument(const char* verb, const char* name, long long value, long long low, long long high) {
        if (value >= low && value <= high)
            return;
        unchecked(verb);
        fail(Error::Kind::Usage, verb, "",
             std::string(name) + " " + std::to_string(value) + " is not a whole number from " + std::to_string(low) +
                 " to " + std::to_string(high));
    }

    // A mark request, its arguments checked: true when the field is one of
    // the maze.
    bool mark(const char* verb, const std::string& request, char letter) {
        ready(verb, request);
        int v[1] = {0};
        exchange(verb, request.c_str(), letter, v, 1, 0);
        if (v[0] != 0 && v[0] != -1)
            fail(Error::Kind::OutOfStep, verb, request,
                 "reply out of step: status " + std::to_string(v[0]) + " is out of range");
        return v[0] == 0;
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
        argument(verb, "amount", amount, 0, INT_MAX);
        std::string request = "l " + std::to_string(id_) + " " + std::to_string(sign * amount);
        ready(verb, request);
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
