// Reading recordings: a line reader over blocks of the file and a scanner of
// one line of JSON with the bounds of the format. Nothing of a line is
// taken before the whole line has been checked, no line is kept longer than
// it takes to read it, and no input can make the scanner go deeper than
// RECORDING_DEPTH_MOST or hold more than a line.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "link/recording.h"

namespace {

// The reader reads the file in blocks of this size; only the header may
// make its buffer grow beyond it.
constexpr size_t BLOCK = size_t{256} << 10;

// The most keys an object of a line may have: a step has 4, the header 7.
constexpr size_t MEMBERS_MOST = 16;

enum class Kind : uint8_t { String, Number, True, False, Null, Object, Array };

// A value as it stands in the line. A string spans its bytes between the
// quotes; any other value its own bytes. Set whole by the scan that finds
// it: an object's members cost nothing to make, line after line.
struct Value {
    Kind kind;
    const char* at;
    const char* end;
    bool simple;  // a string of printable ASCII only, without escapes
};

// The longest key with escapes that is decoded; a longer one is no key the
// format knows, and is compared as it stands.
constexpr size_t KEY_DECODED_MOST = 32;

struct Member {
    const char* key;  // into the line, or into decoded for a key with escapes
    size_t key_size;
    char decoded[KEY_DECODED_MOST];
    Value value;
    std::string_view name() const { return std::string_view(key, key_size); }
};

// The members of one object, in their order.
struct Object {
    Member members[MEMBERS_MOST];
    size_t count = 0;
};

// One line being scanned; what is set on the first fault.
struct Scan {
    const char* p;
    const char* end;
    std::string what;
};

bool fail(Scan& s, const char* what) {
    if (s.what.empty())
        s.what = what;
    return false;
}

bool not_json(Scan& s) { return fail(s, "not JSON"); }

void skip_space(Scan& s) {
    while (s.p < s.end && (*s.p == ' ' || *s.p == '\t' || *s.p == '\r' || *s.p == '\n'))
        s.p++;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hex digits at p as a number; -1 when they are not.
int32_t hex4(const char* p) {
    int32_t v = 0;
    for (int i = 0; i < 4; i++) {
        int d = hex_digit(p[i]);
        if (d < 0)
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// The length of the UTF-8 sequence at p (which must not be ASCII), or 0
// when it is not one: overlong forms, surrogates and code points beyond
// U+10FFFF are refused, as JSON text must be UTF-8.
size_t utf8_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = p[0];
    size_t n;
    uint32_t least;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, least = 0x80, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, least = 0x800, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, least = 0x10000, cp = b & 0x07;
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < n)
        return 0;
    for (size_t i = 1; i < n; i++) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// A string from its opening quote: escapes and UTF-8 checked, its span set.
bool scan_string(Scan& s, Value& v) {
    s.p++;  // the quote
    v.kind = Kind::String;
    v.at = s.p;
    v.simple = true;
    for (;;) {
        while (s.p < s.end) {
            const auto b = static_cast<unsigned char>(*s.p);
            if (b < 0x20 || b == '"' || b == '\\' || b >= 0x7F)
                break;
            s.p++;
        }
        if (s.p >= s.end)
            return not_json(s);
        const auto b = static_cast<unsigned char>(*s.p);
        if (b == '"') {
            v.end = s.p++;
            return true;
        }
        if (b < 0x20)
            return not_json(s);  // a control byte must be escaped
        v.simple = false;
        if (b == 0x7F) {
            s.p++;
        } else if (b == '\\') {
            if (s.end - s.p < 2)
                return not_json(s);
            switch (s.p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                s.p += 2;
                break;
            case 'u':
                if (s.end - s.p < 6 || hex4(s.p + 2) < 0)
                    return not_json(s);
                s.p += 6;
                break;
            default:
                return not_json(s);
            }
        } else {
            const size_t n =
                utf8_length(reinterpret_cast<const unsigned char*>(s.p), reinterpret_cast<const unsigned char*>(s.end));
            if (n == 0)
                return not_json(s);
            s.p += n;
        }
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number as JSON writes one: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool scan_number(Scan& s, Value& v) {
    v.kind = Kind::Number;
    v.at = s.p;
    if (s.p < s.end && *s.p == '-')
        s.p++;
    if (s.p >= s.end || !is_digit(*s.p))
        return not_json(s);
    if (*s.p == '0') {
        s.p++;
    } else {
        while (s.p < s.end && is_digit(*s.p))
            s.p++;
    }
    if (s.p < s.end && *s.p == '.') {
        s.p++;
        if (s.p >= s.end || !is_digit(*s.p))
            return not_json(s);
        while (s.p < s.end && is_digit(*s.p))
            s.p++;
    }
    if (s.p < s.end && (*s.p == 'e' || *s.p == 'E')) {
        s.p++;
        if (s.p < s.end && (*s.p == '+' || *s.p == '-'))
            s.p++;
        if (s.p >= s.end || !is_digit(*s.p))
            return not_json(s);
        while (s.p < s.end && is_digit(*s.p))
            s.p++;
    }
    v.end = s.p;
    return true;
}

bool scan_word(Scan& s, const char* word, Kind kind, Value& v) {
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(s.end - s.p) < n || std::memcmp(s.p, word, n) != 0)
        return not_json(s);
    v.kind = kind;
    v.at = s.p;
    s.p += n;
    v.end = s.p;
    return true;
}

bool scan_value(Scan& s, Value& v, int depth);

// An array or an object whose contents are checked and passed over; depth
// is the nesting it stands at (the line's object is 1).
bool scan_container(Scan& s, Value& v, int depth) {
    if (depth > RECORDING_DEPTH_MOST)
        return fail(s, "nested deeper than a recording nests");
    const bool object = *s.p == '{';
    const char close = object ? '}' : ']';
    v.kind = object ? Kind::Object : Kind::Array;
    v.at = s.p++;
    skip_space(s);
    if (s.p < s.end && *s.p == close) {
        v.end = ++s.p;
        return true;
    }
    for (size_t count = 0;; count++) {
        // However flat, a container holds no more than a line does.
        if (object && count >= MEMBERS_MOST)
            return fail(s, "more keys than a recording's line has");
        skip_space(s);
        Value item;
        if (object) {
            if (s.p >= s.end || *s.p != '"' || !scan_string(s, item))
                return not_json(s);
            skip_space(s);
            if (s.p >= s.end || *s.p != ':')
                return not_json(s);
            s.p++;
        }
        if (!scan_value(s, item, depth + 1))
            return false;
        skip_space(s);
        if (s.p >= s.end)
            return not_json(s);
        if (*s.p == close) {
            v.end = ++s.p;
            return true;
        }
        if (*s.p != ',')
            return not_json(s);
        s.p++;
    }
}

bool scan_value(Scan& s, Value& v, int depth) {
    skip_space(s);
    if (s.p >= s.end)
        return not_json(s);
    switch (*s.p) {
    case '"':
        return scan_string(s, v);
    case '{':
    case '[':
        return scan_container(s, v, depth);
    case 't':
        return scan_word(s, "true", Kind::True, v);
    case 'f':
        return scan_word(s, "false", Kind::False, v);
    case 'n':
        return scan_word(s, "null", Kind::Null, v);
    default:
        return scan_number(s, v);
    }
}

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char escaped_byte(char c) {
    switch (c) {
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return c;  // " \ /
    }
}

// The text of a scanned string. With bytes, every code point must be one
// byte (U+0000 to U+00FF) and becomes that byte; false for any other. Else
// the text is UTF-8, a pair of escaped surrogates one code point.
bool decode(const Value& v, std::string& out, bool bytes) {
    out.clear();
    if (v.simple) {
        out.assign(v.at, static_cast<size_t>(v.end - v.at));
        return true;
    }
    out.reserve(static_cast<size_t>(v.end - v.at));
    const char* p = v.at;
    while (p < v.end) {
        const char* run = p;
        while (p < v.end && *p != '\\' && static_cast<unsigned char>(*p) < 0x80)
            p++;
        out.append(run, static_cast<size_t>(p - run));
        if (p >= v.end)
            break;
        if (*p == '\\') {
            if (p[1] != 'u') {
                out += escaped_byte(p[1]);
                p += 2;
                continue;
            }
            uint32_t cp = static_cast<uint32_t>(hex4(p + 2));
            p += 6;
            if (cp >= 0xD800 && cp <= 0xDBFF && v.end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                const int32_t low = hex4(p + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
                    p += 6;
                }
            }
            if (bytes) {
                if (cp > 0xFF)
                    return false;
                out += static_cast<char>(cp);
            } else {
                append_utf8(out, cp);
            }
            continue;
        }
        // UTF-8, checked by the scan.
        const size_t n =
            utf8_length(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(v.end));
        if (bytes) {
            if (n != 2 || static_cast<unsigned char>(*p) > 0xC3)
                return false;
            out += static_cast<char>(((p[0] & 0x03) << 6) | (p[1] & 0x3F));
        } else {
            out.append(p, n);
        }
        p += n;
    }
    return true;
}

// An object's members, each value scanned (nested ones checked and passed
// over); depth as for scan_container.
bool scan_object(Scan& s, Object& o, int depth) {
    o.count = 0;
    skip_space(s);
    if (s.p >= s.end || *s.p != '{')
        return fail(s, "not a JSON object");
    s.p++;
    skip_space(s);
    if (s.p < s.end && *s.p == '}') {
        s.p++;
        return true;
    }
    for (;;) {
        if (o.count >= MEMBERS_MOST)
            return fail(s, "more keys than a recording's line has");
        Member& m = o.members[o.count];
        skip_space(s);
        Value key;
        if (s.p >= s.end || *s.p != '"' || !scan_string(s, key))
            return not_json(s);
        m.key = key.at;
        m.key_size = static_cast<size_t>(key.end - key.at);
        if (!key.simple) {
            std::string text;
            decode(key, text, false);
            if (text.size() <= KEY_DECODED_MOST) {
                std::memcpy(m.decoded, text.data(), text.size());
                m.key = m.decoded;
                m.key_size = text.size();
            }
        }
        for (size_t i = 0; i < o.count; i++) {
            if (o.members[i].name() == m.name())
                return fail(s, "a key twice");
        }
        skip_space(s);
        if (s.p >= s.end || *s.p != ':')
            return not_json(s);
        s.p++;
        if (!scan_value(s, m.value, depth + 1))
            return false;
        o.count++;
        skip_space(s);
        if (s.p >= s.end)
            return not_json(s);
        if (*s.p == '}') {
            s.p++;
            return true;
        }
        if (*s.p != ',')
            return not_json(s);
        s.p++;
    }
}

// A whole line: one object and nothing after it but blanks.
bool scan_line(const char* line, size_t size, Object& o, std::string& what) {
    Scan s{line, line + size, {}};
    skip_space(s);
    if (s.p == s.end) {
        what = "not JSON";
        return false;
    }
    if (*s.p != '{') {
        // Whether it is JSON at all tells which fault it is.
        Value v;
        Scan any{s.p, s.end, {}};
        const bool json = scan_value(any, v, 1) && (skip_space(any), any.p == any.end);
        what = json ? "not a JSON object" : "not JSON";
        return false;
    }
    bool ok = scan_object(s, o, 1);
    if (ok) {
        skip_space(s);
        if (s.p != s.end)
            ok = not_json(s);
    }
    if (!ok)
        what = s.what;
    return ok;
}

// The reading of a line's values; a fault is thrown as its text and caught
// where the line number is known.
struct LineError {
    std::string what;
};

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

const Value* find(const Object& o, const char* name) {
    for (size_t i = 0; i < o.count; i++) {
        if (o.members[i].name() == name)
            return &o.members[i].value;
    }
    return nullptr;
}

const Value& member(const Object& o, const char* name) {
    const Value* v = find(o, name);
    if (!v)
        throw LineError{"no " + quoted(name)};
    return *v;
}

bool is_null(const Value& v) { return v.kind == Kind::Null; }

void bytes_of(const Value& v, const char* name, std::string& out) {
    if (v.kind != Kind::String || !decode(v, out, true))
        throw LineError{quoted(name) + " is not a string of bytes"};
}

std::string bytes_member(const Object& o, const char* name) {
    std::string out;
    bytes_of(member(o, name), name, out);
    return out;
}

// A whole number within [least, most]: no fraction and no exponent.
int64_t integer_of(const Value& v, const char* name, int64_t least, int64_t most) {
    if (v.kind != Kind::Number)
        throw LineError{quoted(name) + " is not a whole number"};
    const char* p = v.at;
    const bool negative = *p == '-';
    if (negative)
        p++;
    uint64_t magnitude = 0;
    bool over = false;
    for (; p < v.end; p++) {
        if (!is_digit(*p))
            throw LineError{quoted(name) + " is not a whole number"};
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (magnitude > (UINT64_MAX - digit) / 10)
            over = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    const uint64_t limit = negative ? uint64_t{1} << 63 : static_cast<uint64_t>(INT64_MAX);
    if (over || magnitude > limit)
        throw LineError{quoted(name) + " is out of range"};
    const int64_t value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    if (value < least || value > most)
        throw LineError{quoted(name) + " is out of range"};
    return value;
}

int64_t integer_member(const Object& o, const char* name, int64_t least, int64_t most) {
    return integer_of(member(o, name), name, least, most);
}

int32_t int32_member(const Object& o, const char* name) {
    return static_cast<int32_t>(integer_member(o, name, INT32_MIN, INT32_MAX));
}

// The items of an array value, scanned once more from its span.
std::vector<Value> items_of(const Value& array) {
    std::vector<Value> items;
    Scan s{array.at + 1, array.end - 1, {}};
    skip_space(s);
    while (s.p < s.end) {
        Value item;
        scan_value(s, item, 3);  // checked by the line's scan already
        items.push_back(item);
        skip_space(s);
        if (s.p < s.end && *s.p == ',')
            s.p++;
        skip_space(s);
    }
    return items;
}

void read_header(const Object& line, RecordingHeader& header) {
    const Value& format = member(line, "format");
    if (format.kind != Kind::String ||
        std::string_view(format.at, static_cast<size_t>(format.end - format.at)) != "scuttel-recording")
        throw LineError{"not a scuttel recording"};
    // Every version up to the one written now is read; the header keeps it.
    const Value& version = member(line, "version");
    const std::string version_text(version.at, static_cast<size_t>(version.end - version.at));
    header.version = 0;
    for (int32_t v = 1; v <= RECORDING_VERSION; v++) {
        if (version.kind == Kind::Number && version_text == std::to_string(v))
            header.version = v;
    }
    if (header.version == 0)
        throw LineError{"version " + version_text + " is not known"};
    header.maze = bytes_member(line, "maze");
    header.controller = bytes_member(line, "controller");
    const Value& arguments = member(line, "arguments");
    if (arguments.kind != Kind::Array)
        throw LineError{"\"arguments\" is not a list"};
    header.arguments.clear();
    for (const Value& item : items_of(arguments)) {
        std::string bytes;
        if (item.kind != Kind::String || !decode(item, bytes, true))
            throw LineError{"an argument is not a string of bytes"};
        header.arguments.push_back(std::move(bytes));
    }
    const Value& seed = member(line, "seed");
    header.has_seed = !is_null(seed);
    header.seed.clear();
    if (seed.kind == Kind::String) {
        bytes_of(seed, "seed", header.seed);
    } else if (seed.kind == Kind::Number) {
        // Written as a number when it was a plain one: kept as its digits.
        integer_of(seed, "seed", 0, INT64_MAX);
        header.seed.assign(seed.at, static_cast<size_t>(seed.end - seed.at));
    } else if (!is_null(seed)) {
        throw LineError{"\"seed\" is neither a number, a string nor null"};
    }
    header.started = bytes_member(line, "started");
}

void read_end(const Object& line, RecordingEnd& end) {
    end.end = bytes_member(line, "end");
    end.error_code = int32_member(line, "error_code");
    const Value& error = member(line, "error");
    end.has_error = !is_null(error);
    end.error.clear();
    if (end.has_error)
        bytes_of(error, "error", end.error);
    const Value& detail = member(line, "detail");
    end.has_detail = !is_null(detail);
    end.detail.clear();
    if (end.has_detail)
        bytes_of(detail, "detail", end.detail);
    const Value& result = member(line, "result");
    if (result.kind != Kind::Object)
        throw LineError{"\"result\" is not an object"};
    Object fields;
    std::string what;
    scan_line(result.at, static_cast<size_t>(result.end - result.at), fields, what);  // checked already
    end.result.corn_collected = int32_member(fields, "corn_collected");
    end.result.moves_made = int32_member(fields, "moves_made");
    end.result.crashes_against_walls = int32_member(fields, "crashes_against_walls");
    end.result.score = int32_member(fields, "score");
}

void read_step(const Object& line, int64_t due, RecordingStep& step) {
    step.n = integer_member(line, "n", INT64_MIN, INT64_MAX);
    if (step.n != due)
        throw LineError{"request " + std::to_string(step.n) + " where " + std::to_string(due) + " was due"};
    step.ms = integer_member(line, "ms", 0, INT64_MAX);
    bytes_of(member(line, "request"), "request", step.request);
    const Value& reply = member(line, "reply");
    step.has_reply = !is_null(reply);
    step.reply.clear();
    if (step.has_reply)
        bytes_of(reply, "reply", step.reply);
}

// A whole number as JSON writes it, of at most 18 digits, at p; the first
// byte after it in p. False for any other (a sign, a leading zero, more).
bool plain_number(const char*& p, const char* end, int64_t& value) {
    const char* first = p;
    if (p < end && *p == '0') {
        value = 0;
        p++;
        return true;
    }
    value = 0;
    while (p < end && is_digit(*p) && p - first < 18)
        value = value * 10 + (*p++ - '0');
    return p > first && !(p < end && is_digit(*p));
}

bool take(const char*& p, const char* end, const char* text, size_t size) {
    if (static_cast<size_t>(end - p) < size || std::memcmp(p, text, size) != 0)
        return false;
    p += size;
    return true;
}

// A string of printable ASCII without escapes up to its closing quote,
// which p is left after.
bool plain_string(const char*& p, const char* end, std::string& out) {
    const char* first = p;
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 && static_cast<unsigned char>(*p) < 0x7F && *p != '"' &&
           *p != '\\')
        p++;
    if (p >= end || *p != '"')
        return false;
    out.assign(first, static_cast<size_t>(p - first));
    p++;
    return true;
}

// The line of a step as the writer writes it, read at once:
// {"n":N,"ms":M,"request":"...","reply":"..."} (or "reply":null), the
// strings plain. False for anything else, which the whole scan then reads
// (and refuses, where it must): it gives the same for every line this takes.
bool read_written_step(const char* line, size_t size, int64_t due, RecordingStep& step) {
    const char* p = line;
    const char* end = line + size;
    int64_t n = 0;
    int64_t ms = 0;
    if (!take(p, end, "{\"n\":", 5) || !plain_number(p, end, n) || n != due || !take(p, end, ",\"ms\":", 6) ||
        !plain_number(p, end, ms) || !take(p, end, ",\"request\":\"", 12) || !plain_string(p, end, step.request) ||
        !take(p, end, ",\"reply\":", 9))
        return false;
    if (take(p, end, "null", 4)) {
        step.has_reply = false;
        step.reply.clear();
    } else if (take(p, end, "\"", 1) && plain_string(p, end, step.reply)) {
        step.has_reply = true;
    } else {
        return false;
    }
    if (!take(p, end, "}", 1))
        return false;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
        p++;
    if (p != end)
        return false;
    step.n = n;
    step.ms = ms;
    return true;
}

// The line reader's results.
enum class LineRead { Line, Over, Cut, Failed };

void fault(RecordingReader& r, int64_t line, const std::string& what) {
    r.error = "line " + std::to_string(line) + ": " + what;
}

// The next line, without its LF, in [line, line + size), beginning at
// offset in the file: Line; Over when the file ended after a whole line;
// Cut when it ended inside one; Failed with r.error set.
LineRead next_line(RecordingReader& r, const char*& line, size_t& size, uint64_t& offset) {
    const size_t most = r.line == 0 ? RECORDING_HEADER_MOST : RECORDING_LINE_MOST;
    size_t scanned = r.begin;  // up to here no LF
    for (;;) {
        char* data = r.buffer.data();
        const void* lf = scanned < r.filled ? std::memchr(data + scanned, '\n', r.filled - scanned) : nullptr;
        if (lf || r.filled - r.begin > most || r.at_eof) {
            line = data + r.begin;
            offset = r.buffer_offset + r.begin;
            size = lf ? static_cast<size_t>(static_cast<const char*>(lf) - line) : r.filled - r.begin;
            if (size > most) {
                fault(r, r.line + 1, "longer than any recording writes");
                return LineRead::Failed;
            }
            if (!lf && size == 0)
                return LineRead::Over;
            r.begin += size + (lf ? 1 : 0);
            return lf ? LineRead::Line : LineRead::Cut;
        }
        scanned = r.filled;
        if (r.begin > 0) {
            std::memmove(data, data + r.begin, r.filled - r.begin);
            r.buffer_offset += r.begin;
            scanned -= r.begin;
            r.filled -= r.begin;
            r.begin = 0;
        }
        if (r.filled == r.buffer.size()) {
            // Only a header line grows the buffer, and only as far as the
            // longest header and its LF (and one byte to tell it is longer).
            r.buffer.resize(std::min(r.buffer.size() * 2, most + 2));
            data = r.buffer.data();
        }
        ssize_t got;
        do {
            got = read(r.fd, data + r.filled, r.buffer.size() - r.filled);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            fault(r, r.line + 1, "the file could not be read");
            return LineRead::Failed;
        }
        if (got == 0)
            r.at_eof = true;
        r.filled += static_cast<size_t>(got);
    }
}

// After the header: a buffer grown for it goes back to a block.
void shrink_buffer(RecordingReader& r) {
    const size_t rest = r.filled - r.begin;
    if (r.buffer.size() <= 2 * BLOCK || rest > BLOCK)
        return;
    std::vector<char> fresh(BLOCK);
    std::memcpy(fresh.data(), r.buffer.data() + r.begin, rest);
    r.buffer.swap(fresh);
    r.buffer_offset += r.begin;
    r.filled = rest;
    r.begin = 0;
}

// What read_item found.
enum class Item { Step, End, Over, Failed };

// Reads the next line after the header: a step into step, the end line into
// r.end, or the file's end.
Item read_item(RecordingReader& r, Object& object, RecordingStep& step, uint64_t& offset, int64_t due) {
    const char* line;
    size_t size;
    switch (next_line(r, line, size, offset)) {
    case LineRead::Failed:
        return Item::Failed;
    case LineRead::Over:
        return Item::Over;
    case LineRead::Cut:
        // A line without its LF was being written when the run was cut off.
        r.cut = true;
        return Item::Over;
    case LineRead::Line:
        break;
    }
    r.line++;
    if (r.has_end) {
        fault(r, r.line, "a line after the end line");
        return Item::Failed;
    }
    if (read_written_step(line, size, due, step))
        return Item::Step;
    std::string what;
    if (!scan_line(line, size, object, what)) {
        fault(r, r.line, what);
        return Item::Failed;
    }
    try {
        if (find(object, "end")) {
            read_end(object, r.end);
            r.has_end = true;
            return Item::End;
        }
        read_step(object, due, step);
        return Item::Step;
    } catch (const LineError& e) {
        fault(r, r.line, e.what);
        return Item::Failed;
    }
}

bool read_header_line(RecordingReader& r) {
    const char* line;
    size_t size;
    uint64_t offset;
    const LineRead got = next_line(r, line, size, offset);
    if (got == LineRead::Failed)
        return false;
    if (got != LineRead::Line) {
        r.cut = got == LineRead::Cut;
        r.error = "line 1: no header line";
        return false;
    }
    r.line = 1;
    Object object;
    std::string what;
    if (!scan_line(line, size, object, what)) {
        fault(r, 1, what);
        return false;
    }
    try {
        read_header(object, r.header);
    } catch (const LineError& e) {
        fault(r, 1, e.what);
        return false;
    }
    shrink_buffer(r);
    return true;
}

bool start(RecordingReader& r) {
    try {
        return read_header_line(r);
    } catch (const std::bad_alloc&) {
        r.error = "not enough memory";
        return false;
    }
}

}  // namespace

struct RecordingScratch {
    Object object;
};

namespace {

// Reads the file at fd from where it stands, in blocks: the header now.
bool start_on_file(RecordingReader& r, int fd, bool owned) {
    r.fd = fd;
    r.owns_fd = owned;
    try {
        r.buffer.resize(BLOCK);
    } catch (const std::bad_alloc&) {
        r.error = "not enough memory";
        return false;
    }
    return start(r);
}

}  // namespace

bool recording_reader_open(RecordingReader& r, const std::string& path) {
    recording_reader_close(r);
    r = RecordingReader{};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.error = path + ": " + std::strerror(errno);
        return false;
    }
    return start_on_file(r, fd, true);
}

bool recording_reader_open_memory(RecordingReader& r, const char* bytes, size_t size) {
    recording_reader_close(r);
    r = RecordingReader{};
    try {
        r.buffer.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        r.error = "not enough memory";
        return false;
    }
    r.filled = size;
    r.at_eof = true;
    return start(r);
}

bool recording_reader_open_fd(RecordingReader& r, int fd) {
    recording_reader_close(r);
    r = RecordingReader{};
    if (lseek(fd, 0, SEEK_SET) != 0) {
        r.error = std::string("the file cannot be read: ") + std::strerror(errno);
        return false;
    }
    return start_on_file(r, fd, false);
}

RecordingNext recording_reader_next(RecordingReader& r, RecordingStep& step, bool& applied) {
    if (!r.error.empty())
        return RecordingNext::Error;
    if (r.over)
        return RecordingNext::Over;
    try {
        // The step read ahead is given once the line after it tells its
        // fate: another step, the end line, or the end of the file. The
        // members of a line are made once per reader, not for every line.
        if (!r.scratch)
            r.scratch = std::make_shared<RecordingScratch>();
        Object& object = r.scratch->object;
        for (;;) {
            uint64_t offset = 0;
            const Item item = read_item(r, object, step, offset, r.steps + (r.has_ahead ? 2 : 1));
            if (item == Item::Failed)
                return RecordingNext::Error;
            // Nothing may follow the end line (but a cut line being written).
            if (item == Item::End && read_item(r, object, step, offset, 0) == Item::Failed)
                return RecordingNext::Error;
            if (item == Item::Step && !r.has_ahead) {
                std::swap(r.ahead, step);
                r.ahead_offset = offset;
                r.has_ahead = true;
                continue;
            }
            if (!r.has_ahead) {
                r.over = true;
                return RecordingNext::Over;
            }
            std::swap(r.ahead, step);  // step is the one read ahead now
            r.step_offset = r.ahead_offset;
            r.steps++;
            if (item == Item::Step) {
                r.ahead_offset = offset;
                applied = true;
            } else {
                r.has_ahead = false;
                r.over = true;
                applied = recording_last_applied(step, r.has_end, r.end);
            }
            return RecordingNext::Step;
        }
    } catch (const std::bad_alloc&) {
        r.error = "not enough memory";
        return RecordingNext::Error;
    }
}

void recording_reader_close(RecordingReader& r) {
    if (r.owns_fd && r.fd >= 0)
        close(r.fd);
    r.fd = -1;
    r.owns_fd = false;
    std::vector<char>().swap(r.buffer);
}

bool recording_read_step_at(int fd, uint64_t offset, int64_t n, RecordingStep& step, std::string& error) {
    try {
        // Most steps fit a small read; a longer line is read again whole.
        char small[512];
        std::vector<char> large;
        char* data = small;
        ssize_t got = pread(fd, small, sizeof small, static_cast<off_t>(offset));
        if (got > 0 && !std::memchr(small, '\n', static_cast<size_t>(got)) &&
            static_cast<size_t>(got) == sizeof small) {
            large.resize(RECORDING_LINE_MOST + 1);
            data = large.data();
            got = pread(fd, data, large.size(), static_cast<off_t>(offset));
        }
        if (got <= 0) {
            error = "request " + std::to_string(n) + ": the file could not be read";
            return false;
        }
        const void* lf = std::memchr(data, '\n', static_cast<size_t>(got));
        const size_t size = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : static_cast<size_t>(got);
        Object object;
        std::string what;
        if (!scan_line(data, size, object, what)) {
            error = "request " + std::to_string(n) + ": " + what;
            return false;
        }
        read_step(object, n, step);
        return true;
    } catch (const LineError& e) {
        error = "request " + std::to_string(n) + ": " + e.what;
        return false;
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
        return false;
    }
}

bool recording_read_steps_at(int fd, uint64_t offset, int64_t first_n, size_t count, std::vector<RecordingStep>& steps,
                             std::string& error) {
    try {
        steps.resize(count);
        std::vector<char> buffer(BLOCK);
        size_t begin = 0, filled = 0;
        uint64_t at = offset;  // where buffer[filled] comes from
        Object object;
        for (size_t i = 0; i < count; i++) {
            const int64_t n = first_n + static_cast<int64_t>(i);
            const char* lf = nullptr;
            for (;;) {
                lf = static_cast<const char*>(std::memchr(buffer.data() + begin, '\n', filled - begin));
                if (lf || filled - begin > RECORDING_LINE_MOST)
                    break;
                std::memmove(buffer.data(), buffer.data() + begin, filled - begin);
                filled -= begin;
                begin = 0;
                const ssize_t got = pread(fd, buffer.data() + filled, buffer.size() - filled, static_cast<off_t>(at));
                if (got <= 0)
                    break;
                filled += static_cast<size_t>(got);
                at += static_cast<uint64_t>(got);
            }
            if (!lf) {
                error = "request " + std::to_string(n) + ": the file could not be read";
                return false;
            }
            const char* line = buffer.data() + begin;
            const size_t size = static_cast<size_t>(lf - line);
            begin += size + 1;
            if (read_written_step(line, size, n, steps[i]))
                continue;
            std::string what;
            if (!scan_line(line, size, object, what)) {
                error = "request " + std::to_string(n) + ": " + what;
                return false;
            }
            read_step(object, n, steps[i]);
        }
        return true;
    } catch (const LineError& e) {
        error = "request " + std::to_string(first_n) + " on: " + e.what;
        return false;
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
        return false;
    }
}

namespace {

bool read_whole(RecordingReader& r, Recording& recording, std::string& error) {
    recording = Recording{};
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    try {
        recording.header = std::move(r.header);
        RecordingStep step;
        bool applied = false;
        RecordingNext next;
        while ((next = recording_reader_next(r, step, applied)) == RecordingNext::Step)
            recording.steps.push_back(std::move(step));
        if (next == RecordingNext::Error) {
            error = r.error;
            return false;
        }
        recording.has_end = r.has_end;
        recording.end = r.end;
        recording.cut = r.cut;
        return true;
    } catch (const std::bad_alloc&) {
        recording = Recording{};
        error = "not enough memory";
        return false;
    }
}

}  // namespace

bool recording_read(const std::string& path, Recording& recording, std::string& error) {
    RecordingReader reader;
    recording_reader_open(reader, path);
    const bool ok = read_whole(reader, recording, error);
    recording_reader_close(reader);
    return ok;
}

bool recording_read_memory(const char* bytes, size_t size, Recording& recording, std::string& error) {
    RecordingReader reader;
    recording_reader_open_memory(reader, bytes, size);
    const bool ok = read_whole(reader, recording, error);
    recording_reader_close(reader);
    return ok;
}
