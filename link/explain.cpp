/*
 * Puts the protocol's text into words for the author of a controller. A reply line passes through
 * parse_reply_line, plain_words_follow then compares it with the state in the caller's PlainWords,
 * and plain_meaning words the outcome; replies must go through in the order they came, once each,
 * or the comparisons go wrong. mark_meaning reads the request itself, since the reply to a mark
 * carries a single number. The remaining functions build the texts for failures and silences from
 * an error code, a detail or the start of a request. Nothing here keeps state between calls.
 */
#include "link/explain.h"

#include <cstdio>
#include <cstring>

#include "link/marks.h"

namespace {

const char* look_words(int32_t look) {
    switch (look) {
    case 0:
        return "free ahead";
    case 1:
        return "corn ahead";
    case 2:
        return "wall ahead";
    default:
        return "nothing known ahead";
    }
}

// The singular serves 1 and -1, so a signed change reads right as well: "1 grain", "-1 grain", "0
// grains".
std::string grains_word(int32_t n) { return std::to_string(n) + (n == 1 || n == -1 ? " grain" : " grains"); }

std::string position(int32_t x, int32_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// The corn of the field the scuttel stands on, when there is some.
std::string corn_here(int32_t corn) { return corn > 0 ? "; " + grains_word(corn) + " here" : ""; }

// Case-sensitive search for a fixed phrase. learner_advice picks its advice this way, so the
// wording of the details is part of the contract: a phrase reworded where the detail is made no
// longer matches here.
bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// The headings count counter-clockwise in steps of a quarter turn, so one more is a left turn and
// one less a right turn; plain_words_follow and the sides of a belief mark rely on this order.
const char* heading_word(int32_t heading) {
    switch (heading) {
    case 0:
        return "right";
    case 1:
        return "up";
    case 2:
        return "left";
    case 3:
        return "down";
    default:
        return "?";
    }
}

// Each case compares first and stores afterwards, because a fact is the difference between the old
// state and the reply. A reply whose count does not fit its letter leaves words as they were.
// Before a create has been seen the state is stored all the same, but crash, turn, grains and home
// stay at their defaults.
ReplyFacts plain_words_follow(PlainWords& words, const Reply& reply) {
    ReplyFacts facts;
    const int32_t* v = reply.values;
    switch (reply.letter) {
    case 'c':
        // Seven numbers mean a scuttel was created: position in v[1] and v[2], heading in v[3],
        // load in v[6]. A refused create has one number and must not reset what is known of the
        // scuttel that exists.
        if (reply.count == 7) {
            words = PlainWords{true, v[1], v[2], v[3], v[6]};
        }
        break;
    case 'm':
        if (reply.count == 5) {
            // A move reply carries no flag for a crash; the same position as before is the sign of
            // one. This has to be tested before x and y are overwritten, or each move would look
            // like a crash.
            facts.crash = words.created && v[1] == words.x && v[2] == words.y;
            words.x = v[1];
            words.y = v[2];
        }
        break;
    case 't':
        if (reply.count == 3) {
            if (words.created) {
                // The difference is taken modulo 4, so that the step between 3 and 0 counts as one
                // quarter turn: from 0 (right) to 3 (down) gives 3, a right turn; from 3 to 0
                // gives -3 & 3 = 1, a left turn. A result of 0 or 2 is no single quarter turn and
                // leaves turn at 0.
                const int32_t change = (v[1] - words.heading) & 3;
                facts.turn = change == 1 ? 1 : change == 3 ? -1 : 0;
            }
            words.heading = v[1];
        }
        break;
    case 'l':
        if (reply.count == 3) {
            if (words.created) {
                // Subtracted in 64 bits, since two int32_t loads can differ by more than an
                // int32_t holds, then clamped to fit the int8_t of grains. A load going from 5 to
                // 2 gives -3, three grains put down.
                const int64_t change = int64_t{v[2]} - words.load;
                facts.grains = static_cast<int8_t>(change > 127 ? 127 : change < -127 ? -127 : change);
            }
            words.load = v[2];
        }
        break;
    default:
        break;
    }
    // Computed after the switch, so it speaks of the field the scuttel stands on once the reply
    // has been taken in. Home is (0, 0), because the protocol counts positions from there.
    facts.home = words.created && words.x == 0 && words.y == 0;
    return facts;
}

// The numbers are read by position without a look at the count, so reply must have the form its
// letter asks for, as parse_reply_line ensures, and facts must come from plain_words_follow for
// this same reply.
std::string plain_meaning(const Reply& reply, const ReplyFacts& facts) {
    const int32_t* v = reply.values;
    switch (reply.letter) {
    case 'c':
        if (reply.count == 1)
            return "refused: the scuttel exists already";
        return "created at home " + position(v[1], v[2]) + ", facing " + heading_word(v[3]) + "; " + look_words(v[4]) +
               corn_here(v[5]);
    case 'm':
        if (facts.crash)
            return std::string("crash: ") + look_words(v[3]) + ", position unchanged";
        return "moved to " + position(v[1], v[2]) + "; " + look_words(v[3]) + corn_here(v[4]);
    case 't': {
        std::string turned = facts.turn > 0 ? "turned left" : facts.turn < 0 ? "turned right" : "turned";
        return turned + ", now facing " + heading_word(v[1]) + "; " + look_words(v[2]);
    }
    case 'l': {
        const std::string after = std::to_string(v[1]) + " here, carrying " + std::to_string(v[2]);
        if (facts.grains > 0)
            return "picked up " + grains_word(facts.grains) + "; " + after;
        // Must come before the plain "put down" case, which would match too. grains is negative
        // here, so both products turn positive: -3 gives "delivered 3 grains home (+60 points)",
        // at 20 points a grain.
        if (facts.grains < 0 && facts.home)
            return "delivered " + grains_word(-facts.grains) + " home (+" + std::to_string(-20 * facts.grains) +
                   " points); carrying " + std::to_string(v[2]);
        if (facts.grains < 0)
            return "put down " + grains_word(-facts.grains) + "; " + after;
        return "no corn moved; " + after;
    }
    case 'd':
        return "done";
    // The mark letters p, w, b and e end up here; their meaning needs the request as well and
    // comes from mark_meaning.
    default:
        return "";
    }
}

std::string mark_meaning(const char* request, size_t size, const Reply& reply) {
    if (size > 0 && (request[size - 1] == '\n' || request[size - 1] == '\r'))
        size--;
    // The size is tested first, as request[0] exists only then. A zero byte needs its own test
    // because strchr also finds the terminator of "pwbe". A reply with another letter belongs to
    // another request and gives no meaning.
    if (size == 0 || reply.letter != request[0] || std::strchr("pwbe", request[0]) == nullptr || request[0] == 0)
        return "";
    if (request[0] == 'e')
        return "clears all marks";
    // The request was read whole by the interpreter: numbers, each after
    // blanks; a text after the one blank that ends its y.
    int32_t numbers[4] = {};
    size_t at = 1;
    // How many numbers to read: x, y and colour for p; x, y, side and belief for b; x and y alone
    // for w, whose text must not be taken for a number.
    const int count = request[0] == 'p' ? 3 : request[0] == 'b' ? 4 : 2;
    for (int i = 0; i < count; i++) {
        while (at < size && (request[at] == ' ' || request[at] == '\t' || request[at] == '\v' || request[at] == '\f'))
            at++;
        const bool negative = at < size && request[at] == '-';
        if (at < size && (request[at] == '-' || request[at] == '+'))
            at++;
        uint32_t value = 0;  // wraps as the interpreter's
        for (; at < size && request[at] >= '0' && request[at] <= '9'; at++)
            value = value * 10u + static_cast<uint32_t>(request[at] - '0');
        // Negated while still unsigned, where wrapping is defined: "-2147483648" gives
        // 2147483648u, which negates to itself and converts to INT32_MIN. A signed negation would
        // overflow there.
        numbers[i] = static_cast<int32_t>(negative ? 0u - value : value);
    }
    const std::string field = "field " + position(numbers[0], numbers[1]);
    std::string meaning;
    switch (request[0]) {
    case 'p': {
        const int32_t colour = numbers[2];
        // The palette is indexed only for 1 to MARK_COLOURS. A number outside that range still
        // gets a sentence, but without a colour name, so the lookup stays inside the table.
        if (colour == 0)
            meaning = "takes the colour off " + field;
        else if (colour > 0 && colour <= MARK_COLOURS)
            meaning = "colours " + field + " " + MARK_PALETTE[colour].name;
        else
            meaning = "colours " + field;
        break;
    }
    case 'w': {
        // After the loop, at stands on the blank that ends y; the text starts one byte later. In
        // "w 3 2 12" at is 5 and the text is the two bytes from 6, "12". With nothing after y, at
        // equals size and the mark wipes the text.
        const std::string text = at < size ? std::string(request + at + 1, size - at - 1) : "";
        meaning = text.empty() ? "wipes the text off " + field : "writes " + protocol_quote(text) + " on " + field;
        break;
    }
    default: {  // 'b'
        static const char* const WHERE[] = {"on the right of ", "above ", "on the left of ", "below "};
        // The mask keeps the index within the four words, for negative numbers too: -1 & 3 is 3,
        // "below". The order is that of heading_word: right, up, left, down.
        const char* where = WHERE[numbers[2] & 3];
        if (numbers[3] == static_cast<int32_t>(Belief::Wall))
            meaning = std::string("believes a wall ") + where + field;
        else if (numbers[3] == static_cast<int32_t>(Belief::Open))
            meaning = std::string("believes no wall ") + where + field;
        else
            meaning = std::string("forgets the wall ") + where + field;
        break;
    }
    }
    // Added last, so that it follows the meaning of a colour, a text or a belief alike.
    if (reply.count == 1 && reply.values[0] == MARK_OUTSIDE)
        meaning += "; outside the maze, not drawn";
    return meaning;
}

// Strict on purpose about form: one blank before each number, no plus sign, no blank at the end.
// reply is emptied at the start and again on each failure after that, so a caller never sees half
// a line.
bool parse_reply_line(const char* bytes, size_t size, Reply& reply) {
    reply = Reply{};
    if (size > 0 && bytes[size - 1] == '\n')
        size--;
    if (size == 0 || bytes[0] == '\0' || std::strchr("cmtldpwbe", bytes[0]) == nullptr)
        return false;
    reply.letter = bytes[0];
    size_t at = 1;
    while (at < size) {
        // The count is tested before a number is read, so an eighth number is refused rather than
        // stored. The comma expression empties reply and then yields false as the result.
        if (bytes[at] != ' ' || reply.count == 7)
            return (reply = Reply{}, false);
        at++;
        bool negative = at < size && bytes[at] == '-';
        if (negative)
            at++;
        int64_t value = 0;
        size_t digits = 0;
        // Eleven digits at most keep value far below the limit of int64_t. A twelfth digit stays
        // unread, is not a blank, and so fails the test below; the exact int32_t range is checked
        // once the sign is known.
        for (; at < size && bytes[at] >= '0' && bytes[at] <= '9' && digits < 11; at++, digits++)
            value = value * 10 + (bytes[at] - '0');
        // Refuses a lone "-", two blanks in a row and letters after digits, as in "3x".
        if (digits == 0 || (at < size && bytes[at] != ' '))
            return (reply = Reply{}, false);
        value = negative ? -value : value;
        // Checked after the sign is applied, as the range is lopsided: -2147483648 passes,
        // 2147483648 does not.
        if (value < INT32_MIN || value > INT32_MAX)
            return (reply = Reply{}, false);
        reply.values[reply.count++] = static_cast<int32_t>(value);
    }
    // Each letter's reply has its own count of numbers.
    const int32_t n = reply.count;
    // c has 1 number when refused and 7 when created, m has 5, t and l have 3, and d and the marks
    // have 1. plain_meaning depends on these counts when it indexes the values.
    const bool fits = reply.letter == 'c'                          ? n == 1 || n == 7
                      : reply.letter == 'm'                        ? n == 5
                      : reply.letter == 't' || reply.letter == 'l' ? n == 3
                                                                   : n == 1;
    if (!fits)
        reply = Reply{};
    return fits;
}

// The code chooses the group, then the first phrase found in detail decides. Where a detail could
// hold two of the phrases, the earlier test wins, so a narrow phrase has to stand before a broad
// one such as "a text".
std::string learner_advice(int32_t code, const std::string& detail) {
    switch (code) {
    case ERROR_READ_PIPE:
    case ERROR_UNKNOWN:
        if (has(detail, "a request is one letter") || has(detail, "no request starts with"))
            return "Your program sent a request that is not one of c, m, t, l, d. "
                   "Write one letter and its numbers, such as m 0, one request a line.";
        if (has(detail, "no scuttel with id"))
            return "Your program asked for a scuttel that does not exist. "
                   "Use the id that the reply to c gave: always 0.";
        if (has(detail, "no scuttel yet"))
            return "Your program asked the scuttel to act before it was created. "
                   "Send c as the first request.";
        if (has(detail, "a create request takes no number"))
            return "Your program sent a number with c, which takes none. Send c alone on its line.";
        if (has(detail, "must end the line"))
            return "Your program sent more than the request takes, or a blank before the line end. "
                   "End each request right after its last number.";
        if (has(detail, "a clear request takes no number"))
            return "Your program sent a number with e, which takes none. Send e alone on its line.";
        if (has(detail, "is missing"))
            return "Your program left out a number of its request. "
                   "m and d take the id; t and l take the id and one more number; "
                   "p takes x, y and a colour, w x and y (then its text), b x, y, a side and a belief.";
        if (has(detail, "is not one of"))
            return "Your program sent a mark with a number out of its range: "
                   "a colour is 0 to 16, a side 0 to 3, a belief 0 to 2.";
        if (has(detail, "a text"))
            return "Your program wrote a text that a field cannot show: "
                   "at most 8 printable ASCII characters, on the request's own line.";
        if (has(detail, "before a number") || has(detail, "in a number") || has(detail, "a sign must"))
            return "Your program sent something that is not a number where a number belongs. "
                   "Write whole numbers in decimal digits, such as t 0 -1.";
        if (has(detail, "being stopped"))
            return "The run was stopped while it served a request.";
        // Reached when no phrase matched, an empty detail included; it points the learner to the
        // request instead of naming a cause.
        return "The simulator could not read what your program sent. "
               "Look at the request below and at your program's output.";
    case ERROR_BROKEN_PIPE:
        if (has(detail, "inside the request"))
            return "Your program ended, or closed its output, in the middle of a request. "
                   "End every request with a line end and flush before your program exits.";
        return "Your program ended, or closed its standard output, before it sent d 0. "
               "Send d 0 as the last request and read its reply before you exit; "
               "if it crashed, the console shows why.";
    case ERROR_WRITE_PIPE:
        return "Your program closed its standard input while the simulator answered. "
               "Read every reply, up to the one to d 0.";
    case ERROR_START_CHILD:
        return "Your program could not be started. Check that the file exists and may be run "
               "(chmod +x; a script needs a #! line such as #!/usr/bin/env python3).";
    case ERROR_NO_MEMORY:
        return "The simulator ran out of memory. Close other programs and try again.";
    case ERROR_OPEN_PIPE:
    case ERROR_START_THREAD:
        return "The system could not give the run what it needs to start. "
               "Close other programs and try again.";
    case ERROR_OPEN_FILE:
    case ERROR_READ_FILE:
    case ERROR_WRITE_FILE:
        return "A file could not be used. Check its name and that you may read or write it.";
    default:
        return "The run ended with an error.";
    }
}

std::string learner_error_text(int32_t code, const std::string& detail, const std::string& controller) {
    std::string message = error_text(code, controller);
    // The message's own line break (before a path) becomes ": " on one line.
    for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at))
        message.replace(at, 1, ": ");
    std::string text = learner_advice(code, detail) + "\n";
    if (!detail.empty())
        text += detail + "\n";
    return text + message + " (" + std::to_string(code) + ")";
}

// partial chooses between two causes: with nothing received, the request may still be in the
// program's buffer; with some bytes received, the line end is what is lacking, so they are quoted
// back.
std::string silence_hint(int64_t request, int64_t seconds, const std::string& partial) {
    std::string waiting = "Waiting for request " + std::to_string(request) + " for " + std::to_string(seconds) + " s";
    if (partial.empty())
        return waiting + ". If your program has written it, it may still sit in its output buffer: " + FLUSH_ADVICE;
    return waiting + ": received " + protocol_quote(partial) +
           " but no line end yet. End each request with a line end (\\n), then " + FLUSH_ADVICE;
}

std::string timeout_detail(double seconds, int64_t request, bool waiting, const std::string& partial) {
    char after[64];
    // %g drops needless zeros: 5.0 prints as "5" and 2.5 as "2.5". Its six significant digits fit
    // the buffer with plenty of room.
    std::snprintf(after, sizeof after, "stopped after %g s", seconds);
    const std::string number = std::to_string(request);
    // While a request is being served, the controller is not the one being waited for, so partial
    // is left out.
    if (!waiting)
        return std::string(after) + " while serving request " + number;
    std::string text = std::string(after) + " waiting for request " + number + "; ";
    if (!partial.empty())
        return text + "request " + number + " " + protocol_quote(partial) + " had no line end";
    // Before request 1 there is no reply to name; request 3, by contrast, was preceded by reply 2.
    if (request <= 1)
        return text + "nothing received since the start";
    return text + "nothing received since reply " + std::to_string(request - 1);
}
