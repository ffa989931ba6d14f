#include "link/protocol.h"

#include <cstdio>

namespace {

const char* const MESSAGES[] = {
    "no error",
    "not enough memory",
    "cannot open file\n%s",
    "read error on file\n%s",
    "write error on file\n%s",
    "cannot open pipe",
    "read error on pipe",
    "write error on pipe",
    "broken pipe",
    "cannot start child process\n%s",
    "cannot start pipe thread",
    "unknown error",
};

bool is_line_end(uint8_t b) {
    return b == '\r' || b == '\n';
}

bool is_blank(uint8_t b) {
    return b == ' ' || b == '\t' || b == '\v' || b == '\f';
}

bool is_space(uint8_t b) {
    return is_blank(b) || is_line_end(b);
}

bool is_digit(uint8_t b) {
    return b >= '0' && b <= '9';
}

// Ends the current request with code. A request that was read whole is shown
// without the line end that ended it; one that broke off is shown with every
// byte read, the offending one last.
int32_t fail(Protocol& p, int32_t code, const std::string& what, bool whole = false) {
    std::string shown = p.text;
    if (whole && !shown.empty() && is_line_end(static_cast<uint8_t>(shown.back())))
        shown.pop_back();
    p.detail = "request " + std::to_string(p.number);
    if (!shown.empty())
        p.detail += " '" + protocol_escape(shown) + "'";
    p.detail += ": " + what;
    if (p.trace && !whole && !p.text.empty())
        p.trace(p.context, false, p.text.data(), p.text.size());
    return code;
}

// One byte of the current request: 1, or the code that ends the run.
int32_t next_byte(Protocol& p, uint8_t& b) {
    int32_t r = p.stream.read_byte(p.stream.context, b);
    if (r == 1) {
        p.text.push_back(static_cast<char>(b));
        return 1;
    }
    if (r == 0)
        return fail(p, ERROR_BROKEN_PIPE, p.text.empty() ? "the request stream ended"
                                                         : "the request stream ended inside the request");
    return fail(p, ERROR_READ_PIPE, "the request stream could not be read");
}

std::string byte_name(uint8_t b) {
    return "'" + protocol_escape(std::string(1, static_cast<char>(b))) + "'";
}

int32_t write_reply(Protocol& p, const char* reply, int n) {
    int32_t r = p.stream.write_reply(p.stream.context, reply, static_cast<size_t>(n));
    if (r == 0 && p.trace)
        p.trace(p.context, true, reply, static_cast<size_t>(n));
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

}  // namespace

const char* error_message(int32_t code) {
    if (code > 0 || code < ERROR_UNKNOWN)
        code = ERROR_UNKNOWN;
    return MESSAGES[-code];
}

std::string error_text(int32_t code, const std::string& argument) {
    std::string text = error_message(code);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

std::string protocol_escape(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        uint8_t b = static_cast<uint8_t>(c);
        switch (b) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\\': out += "\\\\"; break;
        case '\'': out += "\\'"; break;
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

int32_t read_number(Protocol& p, int32_t& value) {
    enum { BEFORE, AFTER_SIGN, DIGITS } state = BEFORE;
    bool negative = false;
    uint32_t v = 0;  // wraps modulo 2^32, as plain accumulation would
    value = 0;
    for (;;) {
        uint8_t b;
        int32_t r = next_byte(p, b);
        if (r != 1)
            return r;
        switch (state) {
        case BEFORE:
            if (is_line_end(b))
                return -1;
            if (b == '+' || b == '-') {
                negative = b == '-';
                state = AFTER_SIGN;
            } else if (is_digit(b)) {
                v = b - '0';
                state = DIGITS;
            } else if (!is_blank(b)) {
                return fail(p, ERROR_READ_PIPE, "unexpected byte " + byte_name(b) + " before a number");
            }
            break;
        case AFTER_SIGN:
            if (!is_digit(b))
                return fail(p, ERROR_READ_PIPE, "a sign must be followed by a digit");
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
                return fail(p, ERROR_READ_PIPE, "unexpected byte " + byte_name(b) + " in a number");
            }
            break;
        }
    }
}

int32_t serve_request(Protocol& p) {
    p.text.clear();
    p.detail.clear();
    uint8_t letter;
    for (;;) {
        int32_t r = p.stream.read_byte(p.stream.context, letter);
        if (r != 1) {
            p.number++;
            return fail(p, r == 0 ? ERROR_BROKEN_PIPE : ERROR_READ_PIPE,
                        r == 0 ? "the request stream ended" : "the request stream could not be read");
        }
        if (!is_space(letter))
            break;
    }
    p.number++;
    p.text.push_back(static_cast<char>(letter));

    int32_t first = 0, second = 0;
    switch (letter) {
    case 'c': {
        int32_t r = read_number(p, first);
        if (r < -1)
            return r;
        if (r != -1)
            return fail(p, ERROR_READ_PIPE, "a create request takes no number");
        break;
    }
    case 'm':
    case 'd': {
        int32_t r = read_number(p, p.current_id);
        if (r < -1)
            return r;
        if (r == -1)
            return fail(p, ERROR_READ_PIPE, "the id is missing");
        if (r == 0)
            return fail(p, ERROR_READ_PIPE, "the id must end the line");
        break;
    }
    case 't':
    case 'l': {
        int32_t r = read_number(p, p.current_id);
        if (r < -1)
            return r;
        if (r == -1)
            return fail(p, ERROR_UNKNOWN, "the id is missing");
        if (r == 1)
            return fail(p, ERROR_UNKNOWN, "the second number is missing");
        r = read_number(p, second);
        if (r < -1)
            return r;
        if (r == -1)
            return fail(p, ERROR_UNKNOWN, "the second number is missing");
        if (r == 0)
            return fail(p, ERROR_UNKNOWN, "the second number must end the line");
        break;
    }
    default:
        return fail(p, ERROR_READ_PIPE, "no request starts with " + byte_name(letter));
    }

    // The request is whole: trace it as received, without its line end.
    if (p.trace)
        p.trace(p.context, false, p.text.data(), p.text.size() - 1);
    if (p.hold && !p.hold(p.context, true))
        return release(p, fail(p, ERROR_READ_PIPE, "the run is being stopped", true));

    char reply[128];
    int n = 0;
    if (letter == 'd') {
        // Whether the controller still reads does not matter: the run is over.
        n = std::snprintf(reply, sizeof reply, "d 0\n");
        write_reply(p, reply, n);
        return release(p, 1);
    }
    if (letter == 'c') {
        if (p.slot->scuttel) {
            n = std::snprintf(reply, sizeof reply, "c -1\n");
        } else {
            int32_t r = create_scuttel(p);
            if (r != 0 || !p.slot->scuttel)
                return release(p, fail(p, ERROR_NO_MEMORY, "no memory for the scuttel", true));
            const Scuttel& s = *p.slot->scuttel;
            int32_t x, y;
            scuttel_position(s, x, y);
            n = std::snprintf(reply, sizeof reply, "c %d %d %d %d %d %d %d\n", s.id, x, y,
                              scuttel_heading(s), static_cast<int32_t>(scuttel_look(s)),
                              scuttel_corn_here(s), scuttel_load(s));
        }
    } else {
        // Only id 0 has a slot, and it holds nothing before the first "c".
        if (p.current_id != 0)
            return release(p, fail(p, ERROR_READ_PIPE,
                                   "no scuttel with id " + std::to_string(p.current_id), true));
        if (!p.slot->scuttel)
            return release(p, fail(p, ERROR_READ_PIPE,
                                   "no scuttel yet: the first request must be 'c'", true));
        Scuttel& s = *p.slot->scuttel;
        int32_t x, y;
        switch (letter) {
        case 'm':
            scuttel_move(s);
            scuttel_position(s, x, y);
            n = std::snprintf(reply, sizeof reply, "m %d %d %d %d %d\n", s.id, x, y,
                              static_cast<int32_t>(scuttel_look(s)), scuttel_corn_here(s));
            break;
        case 't':
            scuttel_turn(s, second);
            n = std::snprintf(reply, sizeof reply, "t %d %d %d\n", s.id, scuttel_heading(s),
                              static_cast<int32_t>(scuttel_look(s)));
            break;
        default:  // 'l'
            scuttel_take(s, second);
            n = std::snprintf(reply, sizeof reply, "l %d %d %d\n", s.id, scuttel_corn_here(s),
                              scuttel_load(s));
            break;
        }
    }
    if (write_reply(p, reply, n) != 0)
        return release(p, fail(p, ERROR_WRITE_PIPE, "the reply could not be written", true));
    return release(p, 0);
}
