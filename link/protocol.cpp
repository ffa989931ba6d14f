#include "link/protocol.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

bool is_line_end(uint8_t b) { return b == '\r' || b == '\n'; }

bool is_blank(uint8_t b) { return b == ' ' || b == '\t' || b == '\v' || b == '\f'; }

bool is_space(uint8_t b) { return is_blank(b) || is_line_end(b); }

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

bool is_alpha(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

// Counts a byte of the request and keeps it in its text: every line end,
// and of the others one more than is shown, which tells that it was cut.
// However long the line, the text stays this small.
void keep(Request& r, uint8_t b) {
    r.length++;
    r.last = b;
    if (is_line_end(b) || r.text.size() <= REQUEST_SHOWN)
        r.text.push_back(static_cast<char>(b));
}

std::string byte_name(uint8_t b) { return "'" + protocol_escape(std::string(1, static_cast<char>(b))) + "'"; }

// Ends the request with code: the detail quotes it as it stands.
int32_t fail(Protocol& p, const Request& r, int32_t code, const std::string& what) {
    p.detail = "request " + std::to_string(p.number);
    if (!r.text.empty())
        p.detail += " " + protocol_quote(r.text);
    p.detail += ": " + what;
    return code;
}

// A byte that the syntax does not allow. The rest of the line is taken as
// far as it has come (never waiting for more: the controller may have
// stopped inside it), so that the detail quotes the request whole, with the
// place of the fault marked.
int32_t fault(Protocol& p, Request& r, int32_t code, const std::string& what, uint8_t b, uint64_t column) {
    while (p.stream.take_ready && !is_line_end(r.last) && r.text.size() <= REQUEST_SHOWN) {
        uint8_t next;
        if (p.stream.take_ready(p.stream.context, next) != 1)
            break;
        keep(r, next);
    }
    return fail(p, r, code, what + "; " + byte_name(b) + " at column " + std::to_string(column));
}

// A fault at the last byte read.
int32_t fault_here(Protocol& p, Request& r, int32_t code, const std::string& what) {
    return fault(p, r, code, what, r.last, r.length);
}

// One byte of the request: 1, or the code that ends the run.
int32_t next_byte(Protocol& p, Request& r, uint8_t& b) {
    int32_t got = p.stream.read_byte(p.stream.context, b);
    if (got == 1) {
        keep(r, b);
        return 1;
    }
    r.broken = true;
    if (got == 0)
        return fail(p, r, ERROR_BROKEN_PIPE,
                    r.text.empty() ? "the request stream ended" : "the request stream ended inside the request");
    return fail(p, r, ERROR_READ_PIPE, "the request stream could not be read");
}

// read_number for the request r.
int32_t number_of(Protocol& p, Request& r, int32_t& value) {
    enum { BEFORE, AFTER_SIGN, DIGITS } state = BEFORE;
    bool negative = false;
    uint32_t v = 0;  // wraps modulo 2^32, as plain accumulation would
    value = 0;
    for (;;) {
        uint8_t b;
        int32_t got = next_byte(p, r, b);
        if (got != 1)
            return got;
        switch (state) {
        case BEFORE:
            if (is_line_end(b))
                return -1;
            if (b == '+' || b == '-' || is_digit(b)) {
                r.number_first = b;
                r.number_at = r.length;
            }
            if (b == '+' || b == '-') {
                negative = b == '-';
                state = AFTER_SIGN;
            } else if (is_digit(b)) {
                v = b - '0';
                state = DIGITS;
            } else if (is_alpha(b) && r.length == 2) {
                // Straight after the letter: a word such as "move".
                return fault_here(p, r, ERROR_READ_PIPE, "a request is one letter and its numbers");
            } else if (!is_blank(b)) {
                return fault_here(p, r, ERROR_READ_PIPE, "unexpected byte " + byte_name(b) + " before a number");
            }
            break;
        case AFTER_SIGN:
            if (!is_digit(b))
                return fault_here(p, r, ERROR_READ_PIPE, "a sign must be followed by a digit");
            v = b - '0';
            state = DIGITS;
            break;
        case DIGITS:
            if (is_digit(b)) {
                v = v * 10u + (b - '0');
            } else if (is_space(b)) {
                value = static_cast<int32_t>(negative ? 0u - v : v);
                return is_line_end(b) ? 1 : 0;
            } else {
                return fault_here(p, r, ERROR_READ_PIPE, "unexpected byte " + byte_name(b) + " in a number");
            }
            break;
        }
    }
}

// The numbers of a mark request, by name and range.
struct MarkNumber {
    const char* name;
    int32_t high;  // the most it may be, from 0; -1 for any number (x and y)
};

bool is_mark_letter(uint8_t b) { return b == 'p' || b == 'w' || b == 'b' || b == 'e'; }

// Reads the numbers of a mark request into r: each but the last ended by a
// blank, the last by the line end; a text request's last (its y) may be
// ended by a blank, which starts its text (went_on). Each number is checked
// against its range as soon as it has come, so the column marks it.
int32_t mark_numbers(Protocol& p, Request& r, const MarkNumber* numbers, int32_t n, bool text_follows, bool& went_on) {
    went_on = false;
    for (int32_t i = 0; i < n; i++) {
        const int32_t got = number_of(p, r, r.numbers[i]);
        if (got < -1)
            return got;
        if (got == -1)
            return fault_here(p, r, ERROR_READ_PIPE, std::string("the ") + numbers[i].name + " is missing");
        const int32_t value = r.numbers[i];
        if (numbers[i].high >= 0 && (value < 0 || value > numbers[i].high))
            return fault(p, r, ERROR_READ_PIPE,
                         std::string(numbers[i].name) + " " + std::to_string(value) + " is not one of 0 to " +
                             std::to_string(numbers[i].high),
                         r.number_first, r.number_at);
        if (i + 1 < n && got == 1)
            return fault_here(p, r, ERROR_READ_PIPE, std::string("the ") + numbers[i + 1].name + " is missing");
        if (i + 1 == n && got == 0) {
            if (!text_follows)
                return fault_here(p, r, ERROR_READ_PIPE, std::string("the ") + numbers[i].name + " must end the line");
            went_on = true;
        }
    }
    r.count = n;
    return 0;
}

// The text of a 'w' request: every byte up to the line end, printable ASCII,
// at most MARK_TEXT_MOST of them.
int32_t read_mark_text(Protocol& p, Request& r) {
    for (;;) {
        uint8_t b;
        const int32_t got = next_byte(p, r, b);
        if (got != 1)
            return got;
        if (is_line_end(b))
            return 0;
        if (b < 0x20 || b > 0x7E)
            return fault_here(p, r, ERROR_READ_PIPE, "a text holds printable ASCII only");
        if (r.mark_text_size == MARK_TEXT_MOST)
            return fault_here(p, r, ERROR_READ_PIPE, "a text is at most " + std::to_string(MARK_TEXT_MOST) + " bytes");
        r.mark_text[r.mark_text_size++] = static_cast<char>(b);
    }
}

// Reads the arguments of mark request letter into r.
int32_t read_mark(Protocol& p, Request& r, uint8_t letter) {
    static const MarkNumber PAINT[] = {{"x", -1}, {"y", -1}, {"colour", MARK_COLOURS}};
    static const MarkNumber WRITE[] = {{"x", -1}, {"y", -1}};
    static const MarkNumber BELIEVE[] = {{"x", -1}, {"y", -1}, {"side", 3}, {"belief", 2}};
    bool went_on = false;
    switch (letter) {
    case 'p':
        return mark_numbers(p, r, PAINT, 3, false, went_on);
    case 'w': {
        const int32_t got = mark_numbers(p, r, WRITE, 2, true, went_on);
        return got != 0 || !went_on ? got : read_mark_text(p, r);
    }
    case 'b':
        return mark_numbers(p, r, BELIEVE, 4, false, went_on);
    default: {  // 'e'
        const int32_t got = number_of(p, r, r.numbers[0]);
        if (got < -1)
            return got;
        if (got != -1)
            return fault(p, r, ERROR_READ_PIPE, "a clear request takes no number", r.number_first, r.number_at);
        r.numbers[0] = 0;
        return 0;
    }
    }
}

// Answers a mark request with its status and hands the mark on: the field
// is given from home, as every position of the protocol.
void apply_mark(Protocol& p, const Request& request, Reply& reply) {
    reply.values[0] = 0;
    reply.count = 1;
    Mark mark;
    if (request.letter == 'e') {
        mark.kind = MarkKind::Clear;
    } else {
        const Maze* maze = p.maze;
        const int64_t x = maze ? int64_t{maze->home_x} + request.numbers[0] : -1;
        const int64_t y = maze ? int64_t{maze->home_y} + request.numbers[1] : -1;
        if (!maze || maze->home_x < 0 || x < 0 || y < 0 || x >= maze->xext || y >= maze->yext) {
            reply.values[0] = MARK_OUTSIDE;
            return;
        }
        const auto fx = static_cast<int32_t>(x), fy = static_cast<int32_t>(y);
        if (request.letter == 'p')
            mark = mark_colour(fx, fy, static_cast<uint8_t>(request.numbers[2]));
        else if (request.letter == 'w')
            mark = mark_text(fx, fy, request.mark_text, request.mark_text_size);
        else
            mark =
                mark_belief(fx, fy, static_cast<uint8_t>(request.numbers[2]), static_cast<Belief>(request.numbers[3]));
    }
    if (p.mark)
        p.mark(p.context, mark);
}

// The reply is traced once written; the done request's reply (final:
// whether it reached the controller does not matter) is traced either way,
// so that the same run always leaves the same trace.
int32_t write_reply(Protocol& p, const char* reply, int32_t n, bool final = false) {
    int32_t r = p.stream.write_reply(p.stream.context, reply, static_cast<size_t>(n));
    if ((r == 0 || final) && p.trace)
        p.trace(p.context, TraceKind::Reply, reply, static_cast<size_t>(n));
    return r;
}

int32_t release(Protocol& p, int32_t result) {
    if (p.hold)
        p.hold(p.context, false);
    return result;
}

int32_t create_scuttel(Protocol& p) {
    if (p.create)
        return p.create(p.context, *p.slot);
    if (!p.maze)
        return ERROR_NO_MEMORY;
    p.slot->scuttel = scuttel_create(*p.maze, 0, 0, nullptr);
    return p.slot->scuttel ? 0 : ERROR_NO_MEMORY;
}

// The text of a request without the line end that ended it.
std::string content_of(const char* bytes, size_t size) {
    if (size > 0 && is_line_end(static_cast<uint8_t>(bytes[size - 1])))
        size--;
    return std::string(bytes, size);
}

}  // namespace

std::string protocol_escape(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        uint8_t b = static_cast<uint8_t>(c);
        switch (b) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        default:
            if (b >= 0x20 && b < 0x7F) {
                out += c;
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02x", b);
                out += hex;
            }
        }
    }
    return out;
}

int32_t read_number(Protocol& p, int32_t& value) { return number_of(p, p.request, value); }

int32_t read_request(Protocol& p, Request& r) {
    r.letter = 0;
    std::fill(std::begin(r.numbers), std::end(r.numbers), 0);
    r.count = 0;
    r.mark_text_size = 0;
    r.text.clear();
    r.length = 0;
    r.broken = false;
    r.last = r.number_first = 0;
    r.number_at = 0;
    p.number++;
    uint8_t letter;
    for (;;) {
        int32_t got = p.stream.read_byte(p.stream.context, letter);
        if (got != 1) {
            r.broken = true;
            return fail(p, r, got == 0 ? ERROR_BROKEN_PIPE : ERROR_READ_PIPE,
                        got == 0 ? "the request stream ended" : "the request stream could not be read");
        }
        if (!is_space(letter))
            break;
    }
    keep(r, letter);

    int32_t got;
    switch (letter) {
    case 'c':
        got = number_of(p, r, r.numbers[0]);
        if (got < -1)
            return got;
        if (got != -1)
            return fault(p, r, ERROR_READ_PIPE, "a create request takes no number", r.number_first, r.number_at);
        r.numbers[0] = 0;
        break;
    case 'm':
    case 'd':
        got = number_of(p, r, r.numbers[0]);
        if (got < -1)
            return got;
        if (got == -1)
            return fault_here(p, r, ERROR_READ_PIPE, "the id is missing");
        if (got == 0)
            return fault_here(p, r, ERROR_READ_PIPE, "the id must end the line");
        r.count = 1;
        break;
    case 't':
    case 'l':
        got = number_of(p, r, r.numbers[0]);
        if (got < -1)
            return got;
        if (got == -1)
            return fault_here(p, r, ERROR_UNKNOWN, "the id is missing");
        if (got == 1)
            return fault_here(p, r, ERROR_UNKNOWN, "the second number is missing");
        got = number_of(p, r, r.numbers[1]);
        if (got < -1)
            return got;
        if (got == -1)
            return fault_here(p, r, ERROR_UNKNOWN, "the second number is missing");
        if (got == 0)
            return fault_here(p, r, ERROR_UNKNOWN, "the second number must end the line");
        r.count = 2;
        break;
    default:
        if (p.marks && is_mark_letter(letter)) {
            got = read_mark(p, r, letter);
            if (got != 0)
                return got;
            break;
        }
        return fault(p, r, ERROR_READ_PIPE, "no request starts with " + byte_name(letter), letter, 1);
    }
    r.letter = static_cast<char>(letter);
    return 0;
}

int32_t apply_request(Protocol& p, const Request& request, Reply& reply) {
    reply = Reply{};
    reply.letter = request.letter;
    if (request.letter == 'd') {
        reply.values[0] = 0;
        reply.count = 1;
        p.current_id = request.numbers[0];
        return 0;
    }
    if (request.letter == 'c') {
        if (p.slot->scuttel) {
            reply.values[0] = -1;
            reply.count = 1;
            return 0;
        }
        int32_t r = create_scuttel(p);
        if (r != 0 || !p.slot->scuttel)
            return fail(p, request, ERROR_NO_MEMORY, "no memory for the scuttel");
        const Scuttel& s = *p.slot->scuttel;
        int32_t x, y;
        scuttel_position(s, x, y);
        int32_t values[] = {
            s.id,           x, y, scuttel_heading(s), static_cast<int32_t>(scuttel_look(s)), scuttel_corn_here(s),
            scuttel_load(s)};
        std::copy(std::begin(values), std::end(values), reply.values);
        reply.count = 7;
        return 0;
    }
    if (p.marks && is_mark_letter(static_cast<uint8_t>(request.letter))) {
        apply_mark(p, request, reply);
        return 0;
    }
    if (request.letter != 'm' && request.letter != 't' && request.letter != 'l')
        return fail(p, request, ERROR_READ_PIPE,
                    "no request starts with " + byte_name(static_cast<uint8_t>(request.letter)));
    p.current_id = request.numbers[0];
    // Only id 0 has a slot, and it holds nothing before the first "c".
    if (p.current_id != 0)
        return fail(p, request, ERROR_READ_PIPE, "no scuttel with id " + std::to_string(p.current_id));
    if (!p.slot->scuttel)
        return fail(p, request, ERROR_READ_PIPE, "no scuttel yet: the first request must be 'c'");
    Scuttel& s = *p.slot->scuttel;
    int32_t x, y;
    switch (request.letter) {
    case 'm': {
        scuttel_move(s);
        scuttel_position(s, x, y);
        int32_t values[] = {s.id, x, y, static_cast<int32_t>(scuttel_look(s)), scuttel_corn_here(s)};
        std::copy(std::begin(values), std::end(values), reply.values);
        reply.count = 5;
        break;
    }
    case 't': {
        scuttel_turn(s, request.numbers[1]);
        int32_t values[] = {s.id, scuttel_heading(s), static_cast<int32_t>(scuttel_look(s))};
        std::copy(std::begin(values), std::end(values), reply.values);
        reply.count = 3;
        break;
    }
    default: {  // 'l'
        scuttel_take(s, request.numbers[1]);
        int32_t values[] = {s.id, scuttel_corn_here(s), scuttel_load(s)};
        std::copy(std::begin(values), std::end(values), reply.values);
        reply.count = 3;
        break;
    }
    }
    return 0;
}

int32_t format_reply(const Reply& reply, char* out, size_t size) {
    // A letter, seven numbers of at most 11 characters, their blanks and
    // the LF: never more than 93 bytes.
    char line[128];
    size_t n = 0;
    line[n++] = reply.letter;
    for (int32_t i = 0; i < reply.count && i < 7; i++) {
        line[n++] = ' ';
        n = static_cast<size_t>(std::to_chars(line + n, line + sizeof line, reply.values[i]).ptr - line);
    }
    line[n++] = '\n';
    size_t copied = std::min(n, size);
    std::memcpy(out, line, copied);
    return static_cast<int32_t>(copied);
}

int32_t serve_request(Protocol& p) {
    p.detail.clear();
    Request& request = p.request;
    int32_t r = read_request(p, request);
    if (r != 0) {
        if (p.trace && !request.text.empty())
            p.trace(p.context, request.broken ? TraceKind::Unfinished : TraceKind::Request, request.text.data(),
                    request.text.size());
        return r;
    }
    if (p.trace)
        p.trace(p.context, TraceKind::Request, request.text.data(), request.text.size());
    if (p.hold && !p.hold(p.context, true))
        return release(p, fail(p, request, ERROR_READ_PIPE, "the run is being stopped"));

    Reply reply;
    r = apply_request(p, request, reply);
    if (r != 0)
        return release(p, r);
    if (p.applied)
        p.applied(p.context);
    char line[128];
    int32_t n = format_reply(reply, line, sizeof line);
    if (request.letter == 'd') {
        // Whether the controller still reads does not matter: the run is over.
        write_reply(p, line, n, true);
        return release(p, 1);
    }
    if (write_reply(p, line, n) != 0)
        return release(p, fail(p, request, ERROR_WRITE_PIPE, "the reply could not be written"));
    return release(p, 0);
}

std::string protocol_quote(const std::string& text) {
    std::string content = content_of(text.data(), text.size());
    bool cut = content.size() > REQUEST_SHOWN;
    if (cut)
        content.resize(REQUEST_SHOWN);
    return "'" + protocol_escape(content) + "'" + (cut ? "..." : "");
}

std::string protocol_trace_line(TraceKind kind, const char* bytes, size_t size) {
    if (kind == TraceKind::Reply) {
        if (size > 0 && bytes[size - 1] == '\n')
            size--;
        return "< " + protocol_escape(std::string(bytes, size));
    }
    bool cr = size > 0 && bytes[size - 1] == '\r';
    std::string content = content_of(bytes, size);
    bool cut = content.size() > REQUEST_SHOWN;
    std::string line = "> ";
    if (cut) {
        content.resize(REQUEST_SHOWN);
        line += protocol_escape(content) + "...";
    } else {
        // Blanks before the line end would vanish in the file: show them.
        size_t end = content.find_last_not_of(' ') + 1;  // 0 when all are blanks
        line += protocol_escape(content.substr(0, end));
        for (size_t i = end; i < content.size(); i++)
            line += "\\x20";
        if (cr)
            line += "\\r";
    }
    if (kind == TraceKind::Unfinished)
        line += "   [no line end yet]";
    return line;
}
