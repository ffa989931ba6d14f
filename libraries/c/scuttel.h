/* scuttel.h: the scuttel's controller protocol for C programs.
 *
 * One header, nothing to link, C99 and the standard library only:
 *
 *     #include "scuttel.h"
 *
 *     int main(void) {
 *         Scuttel s;
 *         if (scuttel_create(&s) < 0)
 *             return 1;
 *         while (!scuttel_wall_ahead(&s))
 *             scuttel_move(&s);
 *         scuttel_paint(&s, s.x, s.y, SCUTTEL_LIGHT_BLUE);
 *         scuttel_done(&s);
 *         return 0;
 *     }
 *
 * Build: cc -o mine mine.c (add -I with this folder when the header is not
 * installed where the compiler looks).
 *
 * Every call sends one request on standard output, flushes it, reads the
 * whole reply line from standard input and checks it: its letter, its id
 * and its count of numbers. The state in the Scuttel record is what the
 * last replies said.
 *
 * Errors. A call that fails returns a negative SCUTTEL_ code and leaves a
 * message in s.message that names the request and what was wrong, for
 * example
 *     move (m 0): reply out of step: expected 'm' with 5 numbers, got "t 0 1 2"
 * The error sticks: s.error keeps the code, and any later request on the
 * same record writes the message to standard error and ends the program
 * with the exit status -code, so a program that does not check its calls
 * stops at once instead of running blind or waiting forever.
 *
 * Arguments. Every number is an int, so the compiler sees to it that it is
 * a whole number of 32 bits; what a call does not take (a negative amount,
 * a colour above 16, a side above 3, a text longer than 8 characters) is a
 * SCUTTEL_USAGE error that names the call and the argument, for example
 *     put down: amount -3 is not a whole number from 0 to 2147483647
 * and nothing is sent.
 *
 * Marks. scuttel_paint, scuttel_write and scuttel_believe draw what your
 * program thinks onto a field (relative to the home field, as x and y),
 * scuttel_clear_marks takes every mark away. They change nothing of the
 * scuttel; each returns 1 when the field is one of the maze, 0 when it lies
 * outside it (nothing is drawn then), or an error code.
 *
 * Standard output belongs to the protocol: the simulator reads every line
 * there as a request, so a printf of your own ends the run with an error.
 * Print what you want to see with scuttel_log (standard error): the window
 * shows it in the controller's console, scuttel run on the terminal.
 *
 * A write to a simulator that has gone would end the program with SIGPIPE;
 * scuttel_create therefore ignores that signal, and the write fails with
 * SCUTTEL_GONE instead.
 */
#ifndef SCUTTEL_H
#define SCUTTEL_H

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Headings: where the scuttel faces. EAST is +x (right on screen). */
enum { SCUTTEL_EAST = 0, SCUTTEL_NORTH = 1, SCUTTEL_WEST = 2, SCUTTEL_SOUTH = 3 };

/* Looks: what lies on the field ahead. */
enum { SCUTTEL_FREE = 0, SCUTTEL_CORN = 1, SCUTTEL_WALL = 2 };

/* The most corn the scuttel carries; as an amount it means "all": picking
 * up SCUTTEL_ALL takes as much as fits, putting it down leaves nothing. */
enum { SCUTTEL_MAX_LOAD = 12, SCUTTEL_ALL = 12 };

/* The colours of the marks' palette (scuttel_paint); SCUTTEL_NO_COLOUR
 * takes a field's colour away. */
enum {
    SCUTTEL_NO_COLOUR = 0,
    SCUTTEL_RED = 1,
    SCUTTEL_ORANGE = 2,
    SCUTTEL_YELLOW = 3,
    SCUTTEL_LIME = 4,
    SCUTTEL_GREEN = 5,
    SCUTTEL_DARK_GREEN = 6,
    SCUTTEL_TEAL = 7,
    SCUTTEL_CYAN = 8,
    SCUTTEL_LIGHT_BLUE = 9,
    SCUTTEL_BLUE = 10,
    SCUTTEL_NAVY = 11,
    SCUTTEL_PURPLE = 12,
    SCUTTEL_LAVENDER = 13,
    SCUTTEL_PINK = 14,
    SCUTTEL_BROWN = 15,
    SCUTTEL_GRAY = 16
};

/* What a program believes of a side of a field (scuttel_believe): nothing
 * known, open, or SCUTTEL_WALL (2), the look's value for a wall. */
enum { SCUTTEL_UNKNOWN = 0, SCUTTEL_OPEN = 1 };

/* The most characters of a field's text (scuttel_write). */
enum { SCUTTEL_TEXT_MOST = 8 };

/* Error codes; the exit status after an unchecked error is -code. */
enum {
    SCUTTEL_OK = 0,
    SCUTTEL_GONE = -1,        /* the simulator has gone: end of input, or a write failed */
    SCUTTEL_OUT_OF_STEP = -2, /* a reply that does not answer the request */
    SCUTTEL_REFUSED = -3,     /* "c -1": the simulator gave no scuttel */
    SCUTTEL_USAGE = -4        /* a call out of order (before create, after done) or an argument it does not take */
};

/* The scuttel as the simulator last reported it. */
typedef struct Scuttel {
    int id;            /* the simulator's name for it, sent with every request */
    int x, y;          /* field relative to the home field, which is (0, 0) */
    int heading;       /* SCUTTEL_EAST ... SCUTTEL_SOUTH */
    int look;          /* SCUTTEL_FREE, SCUTTEL_CORN or SCUTTEL_WALL */
    int corn_here;     /* grains on the scuttel's field */
    int load;          /* grains it carries, 0 to SCUTTEL_MAX_LOAD */
    int error;         /* 0, or the code of the first failure */
    char message[256]; /* what went wrong, "" while nothing has */
    int phase;         /* the library's own: 0 before create, 1 running, 2 done */
} Scuttel;

/* Writes one line to standard error, formatted as printf does; a line end
 * is added. For your own messages: standard output is the protocol's. */
static inline void scuttel_log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    fflush(stderr);
}

/* The library's internals, named scuttel_i_ so they stay out of the way. */

/* Records the first failure, with its message; returns code. The message
 * names the request, or only the verb when there is none (request null). */
static inline int scuttel_i_fail(Scuttel* s, int code, const char* verb, const char* request, const char* format, ...) {
    int n = request != NULL ? snprintf(s->message, sizeof s->message, "%s (%s): ", verb, request)
                            : snprintf(s->message, sizeof s->message, "%s: ", verb);
    if (n < 0 || (size_t)n >= sizeof s->message)
        n = 0;
    va_list args;
    va_start(args, format);
    vsnprintf(s->message + n, sizeof s->message - (size_t)n, format, args);
    va_end(args);
    s->error = code;
    return code;
}

/* Ends the program after an error left unchecked, with the message of that
 * error; the call that came after it is named by verb and request (or the
 * verb alone, request null). */
static inline void scuttel_i_unchecked(const Scuttel* s, const char* verb, const char* request) {
    if (s->error >= 0)
        return;
    fprintf(stderr, "scuttel: %s\n", s->message);
    if (request != NULL)
        fprintf(stderr, "scuttel: %s (%s) not sent: the error above went unchecked; ending the program\n", verb,
                request);
    else
        fprintf(stderr, "scuttel: %s not sent: the error above went unchecked; ending the program\n", verb);
    exit(-s->error);
}

/* An argument a call does not take: nothing is sent, and the message names
 * the call and the argument. Returns SCUTTEL_USAGE, or 0 when value lies
 * from low to high. */
static inline int scuttel_i_argument(Scuttel* s, const char* verb, const char* name, long value, long low, long high) {
    if (value >= low && value <= high)
        return 0;
    scuttel_i_unchecked(s, verb, NULL);
    return scuttel_i_fail(s, SCUTTEL_USAGE, verb, NULL, "%s %ld is not a whole number from %ld to %ld", name, value,
                          low, high);
}

/* Before a request: ends the program on an error left unchecked, refuses a
 * request out of order. Returns 0 when the request may go. */
static inline int scuttel_i_ready(Scuttel* s, const char* verb, const char* request) {
    scuttel_i_unchecked(s, verb, request);
    if (s->phase == 0)
        return scuttel_i_fail(s, SCUTTEL_USAGE, verb, request, "no scuttel yet: call scuttel_create first");
    if (s->phase == 2)
        return scuttel_i_fail(s, SCUTTEL_USAGE, verb, request, "the run is over: scuttel_done was called");
    return 0;
}

/* Copies at most 60 bytes of a reply for a message, line end dropped and
 * unprintable bytes shown as '?'. */
static inline void scuttel_i_quote(char* out, size_t size, const char* line) {
    size_t n = 0;
    for (; line[n] != '\0' && line[n] != '\n' && n + 1 < size && n < 60; n++) {
        unsigned char c = (unsigned char)line[n];
        out[n] = (c == '\r' || c < 0x20 || c >= 0x7f) ? '?' : (char)c;
    }
    out[n] = '\0';
}

/* Sends request (without its line end), reads its reply and checks that it
 * is letter followed by count numbers (or by other_count, when that is not
 * 0), which go into values. Returns the count of numbers or an error code. */
static inline int scuttel_i_exchange(Scuttel* s, const char* verb, const char* request, char letter, int* values,
                                     int count, int other_count) {
    if (fputs(request, stdout) == EOF || putchar('\n') == EOF || fflush(stdout) == EOF) {
        int e = errno;
        clearerr(stdout);
        return scuttel_i_fail(s, SCUTTEL_GONE, verb, request, "the simulator has gone: cannot send the request (%s)",
                              strerror(e));
    }
    char line[256], quoted[64];
    if (fgets(line, sizeof line, stdin) == NULL) {
        if (ferror(stdin))
            return scuttel_i_fail(s, SCUTTEL_GONE, verb, request, "the simulator has gone: cannot read the reply (%s)",
                                  strerror(errno));
        return scuttel_i_fail(s, SCUTTEL_GONE, verb, request, "the simulator has gone: no reply");
    }
    size_t length = strlen(line);
    scuttel_i_quote(quoted, sizeof quoted, line);
    if (length == 0 || line[length - 1] != '\n') {
        if (length + 1 >= sizeof line)
            return scuttel_i_fail(s, SCUTTEL_OUT_OF_STEP, verb, request,
                                  "reply out of step: a reply line longer than %d bytes: \"%s...\"",
                                  (int)sizeof line - 2, quoted);
        return scuttel_i_fail(s, SCUTTEL_GONE, verb, request,
                              "the simulator has gone in the middle of the reply \"%s\"", quoted);
    }

    /* The letter, then numbers, each after a blank: "m 0 1 0 2 0". */
    int most = count > other_count ? count : other_count;
    const char* p = line;
    while (*p == ' ' || *p == '\t')
        p++;
    int good = *p == letter;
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
            long v = strtol(p, &end, 10);
            if (p == start || end == p || errno != 0 || v < INT_MIN || v > INT_MAX || n == most ||
                (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')) {
                good = 0;
                break;
            }
            values[n++] = (int)v;
            p = end;
        }
    }
    if (!good || (n != count && (other_count == 0 || n != other_count)))
        return scuttel_i_fail(s, SCUTTEL_OUT_OF_STEP, verb, request,
                              "reply out of step: expected '%c' with %d number%s, got \"%s\"", letter, count,
                              count == 1 ? "" : "s", quoted);
    return n;
}

/* Checks the numbers of a reply that the exchange has accepted: the echoed
 * id, then each further value against its range. */
static inline int scuttel_i_check(Scuttel* s, const char* verb, const char* request, const int* values,
                                  const char* const* names, const int* low, const int* high, int count) {
    if (values[0] != s->id)
        return scuttel_i_fail(s, SCUTTEL_OUT_OF_STEP, verb, request, "reply out of step: expected id %d, got %d", s->id,
                              values[0]);
    for (int i = 1; i < count; i++)
        if (values[i] < low[i] || values[i] > high[i])
            return scuttel_i_fail(s, SCUTTEL_OUT_OF_STEP, verb, request, "reply out of step: %s %d is out of range",
                                  names[i], values[i]);
    return 0;
}

/* Sends the create request "c" and fills in s. Returns 0, or SCUTTEL_REFUSED
 * when the simulator gives no scuttel ("c -1"), or another error code. */
static inline int scuttel_create(Scuttel* s) {
    memset(s, 0, sizeof *s);
#ifdef SIGPIPE
    signal(SIGPIPE, SIG_IGN);
#endif
    int v[7] = {0}, r;
    static const char* const names[7] = {"id", "x", "y", "heading", "look", "corn here", "load"};
    static const int low[7] = {0, INT_MIN, INT_MIN, 0, 0, 0, 0};
    static const int high[7] = {INT_MAX, INT_MAX, INT_MAX, 3, 2, INT_MAX, SCUTTEL_MAX_LOAD};
    if ((r = scuttel_i_exchange(s, "create", "c", 'c', v, 7, 1)) < 0)
        return r;
    if (r == 1 && v[0] == -1)
        return scuttel_i_fail(s, SCUTTEL_REFUSED, "create", "c",
                              "the simulator gave no scuttel (\"c -1\"): this run has one already");
    if (r == 1)
        return scuttel_i_fail(s, SCUTTEL_OUT_OF_STEP, "create", "c",
                              "reply out of step: expected 'c' with 7 numbers, got \"c %d\"", v[0]);
    s->id = v[0];
    if (v[0] < 0)
        return scuttel_i_fail(s, SCUTTEL_OUT_OF_STEP, "create", "c", "reply out of step: id %d is out of range", v[0]);
    if ((r = scuttel_i_check(s, "create", "c", v, names, low, high, 7)) < 0)
        return r;
    s->x = v[1];
    s->y = v[2];
    s->heading = v[3];
    s->look = v[4];
    s->corn_here = v[5];
    s->load = v[6];
    s->phase = 1;
    return 0;
}

/* Steps forward. Returns 1 when the scuttel changed its field, 0 when a
 * wall stopped it (a crash), or an error code. */
static inline int scuttel_move(Scuttel* s) {
    char request[32];
    snprintf(request, sizeof request, "m %d", s->id);
    int v[5] = {0}, r;
    static const char* const names[5] = {"id", "x", "y", "look", "corn here"};
    static const int low[5] = {0, INT_MIN, INT_MIN, 0, 0};
    static const int high[5] = {INT_MAX, INT_MAX, INT_MAX, 2, INT_MAX};
    if ((r = scuttel_i_ready(s, "move", request)) < 0 ||
        (r = scuttel_i_exchange(s, "move", request, 'm', v, 5, 0)) < 0 ||
        (r = scuttel_i_check(s, "move", request, v, names, low, high, 5)) < 0)
        return r;
    int moved = v[1] != s->x || v[2] != s->y;
    s->x = v[1];
    s->y = v[2];
    s->look = v[3];
    s->corn_here = v[4];
    return moved;
}

/* A quarter turn by sense: 0 or more turns left, less than 0 right; only
 * the sign counts (scuttel_turn(&s, 2) is one quarter turn). Returns 0 or
 * an error code; the new heading and look are in s. */
static inline int scuttel_turn(Scuttel* s, int sense) {
    char request[48];
    snprintf(request, sizeof request, "t %d %d", s->id, sense);
    const char* verb = sense >= 0 ? "turn left" : "turn right";
    int v[3] = {0}, r;
    static const char* const names[3] = {"id", "heading", "look"};
    static const int low[3] = {0, 0, 0};
    static const int high[3] = {INT_MAX, 3, 2};
    if ((r = scuttel_i_ready(s, verb, request)) < 0 || (r = scuttel_i_exchange(s, verb, request, 't', v, 3, 0)) < 0 ||
        (r = scuttel_i_check(s, verb, request, v, names, low, high, 3)) < 0)
        return r;
    s->heading = v[1];
    s->look = v[2];
    return 0;
}

/* A quarter turn to the left or to the right. Returns 0 or an error code. */
static inline int scuttel_turn_left(Scuttel* s) { return scuttel_turn(s, 1); }
static inline int scuttel_turn_right(Scuttel* s) { return scuttel_turn(s, -1); }

/* The load request for both directions: amount 0 or more, sign +1 to pick
 * up, -1 to put down. Returns the grains moved or an error code. */
static inline int scuttel_i_load(Scuttel* s, const char* verb, int amount, int sign) {
    char request[48];
    int v[3] = {0}, r;
    static const char* const names[3] = {"id", "corn here", "load"};
    static const int low[3] = {0, 0, 0};
    static const int high[3] = {INT_MAX, INT_MAX, SCUTTEL_MAX_LOAD};
    if ((r = scuttel_i_argument(s, verb, "amount", amount, 0, INT_MAX)) < 0)
        return r;
    snprintf(request, sizeof request, "l %d %d", s->id, sign * amount);
    if ((r = scuttel_i_ready(s, verb, request)) < 0 || (r = scuttel_i_exchange(s, verb, request, 'l', v, 3, 0)) < 0 ||
        (r = scuttel_i_check(s, verb, request, v, names, low, high, 3)) < 0)
        return r;
    int change = v[2] - s->load;
    s->corn_here = v[1];
    s->load = v[2];
    return sign * change;
}

/* Picks up at most amount grains (SCUTTEL_ALL: as many as fit). Returns the
 * grains picked up, or an error code. */
static inline int scuttel_pick_up(Scuttel* s, int amount) { return scuttel_i_load(s, "pick up", amount, 1); }

/* Puts down at most amount grains (SCUTTEL_ALL: the whole load); on the home
 * field they count for the score. Returns the grains put down, or an error
 * code. */
static inline int scuttel_put_down(Scuttel* s, int amount) { return scuttel_i_load(s, "put down", amount, -1); }

/* Sends the done request, the last one, and reads its reply; the simulator
 * then ends the program. Returns 0 or an error code. */
static inline int scuttel_done(Scuttel* s) {
    char request[32];
    snprintf(request, sizeof request, "d %d", s->id);
    int v[1] = {0}, r;
    static const char* const names[1] = {"id"};
    static const int low[1] = {0};
    static const int high[1] = {INT_MAX};
    if ((r = scuttel_i_ready(s, "done", request)) < 0)
        return r;
    s->phase = 2;
    if ((r = scuttel_i_exchange(s, "done", request, 'd', v, 1, 0)) < 0 ||
        (r = scuttel_i_check(s, "done", request, v, names, low, high, 1)) < 0)
        return r;
    return 0;
}

/* A mark request, its arguments checked: sends it and reads its status.
 * Returns 1 when the field is one of the maze, 0 when not, or an error code. */
static inline int scuttel_i_mark(Scuttel* s, const char* verb, const char* request, char letter) {
    int v[1] = {0}, r;
    if ((r = scuttel_i_ready(s, verb, request)) < 0 || (r = scuttel_i_exchange(s, verb, request, letter, v, 1, 0)) < 0)
        return r;
    if (v[0] != 0 && v[0] != -1)
        return scuttel_i_fail(s, SCUTTEL_OUT_OF_STEP, verb, request, "reply out of step: status %d is out of range",
                              v[0]);
    return v[0] == 0;
}

/* Colours field (x, y), relative to home, with colour (SCUTTEL_RED ...
 * SCUTTEL_GRAY; SCUTTEL_NO_COLOUR takes it away). Returns 1, 0 when the
 * field lies outside the maze, or an error code. */
static inline int scuttel_paint(Scuttel* s, int x, int y, int colour) {
    char request[64];
    int r;
    if ((r = scuttel_i_argument(s, "paint", "colour", colour, 0, 16)) < 0)
        return r;
    snprintf(request, sizeof request, "p %d %d %d", x, y, colour);
    return scuttel_i_mark(s, "paint", request, 'p');
}

/* Writes a text on field (x, y), relative to home, formatted as printf
 * does: at most SCUTTEL_TEXT_MOST printable ASCII characters ("" takes the
 * text away). Returns 1, 0 when the field lies outside the maze, or an
 * error code. */
static inline int scuttel_write(Scuttel* s, int x, int y, const char* format, ...) {
    char text[64], request[80], quoted[64];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    int printable = n >= 0 && n <= SCUTTEL_TEXT_MOST;
    for (int i = 0; printable && i < n; i++)
        printable = (unsigned char)text[i] >= 0x20 && (unsigned char)text[i] < 0x7f;
    if (!printable) {
        scuttel_i_quote(quoted, sizeof quoted, n < 0 ? "" : text);
        scuttel_i_unchecked(s, "write", NULL);
        return scuttel_i_fail(s, SCUTTEL_USAGE, "write", NULL, "text \"%s\" is not 0 to %d printable ASCII characters",
                              quoted, SCUTTEL_TEXT_MOST);
    }
    if (n == 0)
        snprintf(request, sizeof request, "w %d %d", x, y);
    else
        snprintf(request, sizeof request, "w %d %d %s", x, y, text);
    return scuttel_i_mark(s, "write", request, 'w');
}

/* Tells what the program believes of side (SCUTTEL_EAST ... SCUTTEL_SOUTH)
 * of field (x, y), relative to home: SCUTTEL_WALL, SCUTTEL_OPEN or
 * SCUTTEL_UNKNOWN. Returns 1, 0 when the field lies outside the maze, or
 * an error code. */
static inline int scuttel_believe(Scuttel* s, int x, int y, int side, int belief) {
    char request[64];
    int r;
    if ((r = scuttel_i_argument(s, "believe", "side", side, 0, 3)) < 0 ||
        (r = scuttel_i_argument(s, "believe", "belief", belief, 0, 2)) < 0)
        return r;
    snprintf(request, sizeof request, "b %d %d %d %d", x, y, side, belief);
    return scuttel_i_mark(s, "believe", request, 'b');
}

/* Takes every mark away. Returns 0 or an error code. */
static inline int scuttel_clear_marks(Scuttel* s) {
    int r = scuttel_i_mark(s, "clear marks", "e", 'e');
    return r < 0 ? r : 0;
}

/* Helpers on the last reported state. */
static inline int scuttel_wall_ahead(const Scuttel* s) { return s->look == SCUTTEL_WALL; }
static inline int scuttel_corn_ahead(const Scuttel* s) { return s->look == SCUTTEL_CORN; }
static inline int scuttel_at_home(const Scuttel* s) { return s->x == 0 && s->y == 0; }

#endif
