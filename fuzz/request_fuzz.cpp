// The request interpreter against any bytes a controller could send. The
// first byte of an input chooses how the run behaves (bit 0: the read at
// the end of the input fails instead of ending; bit 1: every reply fails to
// be written; bit 2: nothing arrives beyond what the reader waits for; bit
// 3: the scuttel cannot be created; bit 4: the run is stopped from the
// third request on); the rest is the request stream. Besides crashes and sanitizer reports, it
// checks what the interpreter promises: bounded, printable details and
// trace lines, well-formed replies, marks only on fields of the maze, and
// no reading beyond a failed line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "link/marks.h"
#include "link/protocol.h"
#include "maze/maze.h"
#include "sim/scuttel.h"

namespace {

struct Streams {
    const uint8_t* in = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool read_fails = false;
    bool write_fails = false;
    bool nothing_ready = false;
    bool create_fails = false;
    bool stop_from_third = false;
    int32_t held = 0;
    Maze* maze = nullptr;
    Marks marks;
    std::string replies;
    std::string last_trace;
};

void check(bool ok, const char* what, const std::string& shown = "") {
    if (ok)
        return;
    std::fprintf(stderr, "request_fuzz: %s: %s\n", what, protocol_escape(shown).c_str());
    std::abort();
}

bool printable(const std::string& text) {
    for (char c : text)
        if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F)
            return false;
    return true;
}

int32_t read_byte(void* context, uint8_t& byte) {
    auto& s = *static_cast<Streams*>(context);
    if (s.at == s.size)
        return s.read_fails ? -1 : 0;
    byte = s.in[s.at++];
    return 1;
}

int32_t take_ready(void* context, uint8_t& byte) {
    auto& s = *static_cast<Streams*>(context);
    if (s.nothing_ready || s.at == s.size)
        return 0;
    byte = s.in[s.at++];
    return 1;
}

// A reply is a request letter and one to seven numbers, one LF at its end.
void check_reply(const char* bytes, size_t size) {
    std::string reply(bytes, size);
    check(size >= 4 && size < 128 && reply.back() == '\n', "reply shape", reply);
    check(std::string("cmtldpwbe").find(reply[0]) != std::string::npos, "reply letter", reply);
    size_t numbers = 0;
    size_t i = 1;
    while (i < size - 1) {
        check(reply[i] == ' ', "reply blank", reply);
        i++;
        if (reply[i] == '-')
            i++;
        size_t digits = 0;
        while (i < size - 1 && reply[i] >= '0' && reply[i] <= '9')
            i++, digits++;
        check(digits > 0 && digits <= 10, "reply number", reply);
        numbers++;
    }
    check(numbers >= 1 && numbers <= 7, "reply numbers", reply);
}

int32_t write_reply(void* context, const char* bytes, size_t size) {
    auto& s = *static_cast<Streams*>(context);
    check_reply(bytes, size);
    if (s.write_fails)
        return -1;
    s.replies.append(bytes, size);
    return 0;
}

void trace(void* context, TraceKind kind, const char* bytes, size_t size) {
    auto& s = *static_cast<Streams*>(context);
    // The request text the interpreter keeps: 81 bytes and a line end.
    check(kind == TraceKind::Reply || size <= REQUEST_SHOWN + 2, "request text kept", std::string(bytes, size));
    s.last_trace = protocol_trace_line(kind, bytes, size);
    check(printable(s.last_trace), "trace line printable", s.last_trace);
    check(s.last_trace.size() <= 2 + 4 * REQUEST_SHOWN + 3 + 20, "trace line length", s.last_trace);
    if (kind == TraceKind::Reply)
        check(s.last_trace[0] == '<', "reply trace", s.last_trace);
}

int32_t create(void* context, ScuttelSlot& slot) {
    auto& s = *static_cast<Streams*>(context);
    if (s.create_fails)
        return ERROR_NO_MEMORY;
    slot.scuttel = scuttel_create(*s.maze, 0, 0, nullptr);
    return slot.scuttel ? 0 : ERROR_NO_MEMORY;
}

// A mark names a field of the maze, with values in their ranges.
void mark(void* context, const Mark& m) {
    auto& s = *static_cast<Streams*>(context);
    if (m.kind != MarkKind::Clear)
        check(m.x >= 0 && m.y >= 0 && m.x < s.maze->xext && m.y < s.maze->yext, "mark outside the maze");
    check(
        m.colour <= MARK_COLOURS && m.side <= 3 && static_cast<uint8_t>(m.belief) <= 2 && m.text_size <= MARK_TEXT_MOST,
        "mark out of range");
    for (uint8_t i = 0; i < m.text_size; i++)
        check(m.text[i] >= 0x20 && m.text[i] < 0x7F, "mark text printable", std::string(m.text, m.text_size));
    marks_apply(s.marks, m);
}

bool hold(void* context, bool held) {
    auto& s = *static_cast<Streams*>(context);
    if (!held)
        return true;
    return !s.stop_from_third || ++s.held < 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    auto maze = maze_create(20, 15);
    if (!maze)
        return 0;
    maze_set_cell(*maze, 0, 0, CELL_CORN, 3);
    maze_set_cell(*maze, 1, 0, CELL_CORN, 255);
    maze_set_cell(*maze, 0, 1, CELL_CORN, 12);

    Streams streams;
    streams.in = data + 1;
    streams.size = size - 1;
    streams.read_fails = data[0] & 1;
    streams.write_fails = data[0] & 2;
    streams.nothing_ready = data[0] & 4;
    streams.create_fails = data[0] & 8;
    streams.stop_from_third = data[0] & 16;
    streams.maze = maze.get();
    marks_reset(streams.marks, maze->xext, maze->yext);

    ScuttelSlot slot;
    Protocol p;
    p.stream = {&streams, read_byte, write_reply, take_ready};
    p.slot = &slot;
    p.maze = maze.get();
    p.context = &streams;
    p.trace = trace;
    p.create = create;
    p.hold = hold;
    p.mark = mark;

    int32_t result = 0;
    for (;;) {
        size_t before = streams.at;
        result = serve_request(p);
        if (result != 0)
            break;
        check(streams.at > before, "a served request read nothing");
    }
    check(result == 1 || (result < 0 && result >= ERROR_UNKNOWN), "result");
    if (result < 0) {
        // Twice the shown bytes (each escaped to at most 4), the message and
        // the column: never the whole line.
        check(!p.detail.empty() && p.detail.size() <= 4 * REQUEST_SHOWN + 160, "detail length", p.detail);
        check(printable(p.detail), "detail printable", p.detail);
        check(p.detail.rfind("request " + std::to_string(p.number), 0) == 0, "detail number", p.detail);
    }
    // Nothing is read beyond the line end of the last request.
    const std::string& text = p.request.text;
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r') && streams.at > 0) {
        uint8_t last = streams.in[streams.at - 1];
        check(last == '\n' || last == '\r', "read beyond the line end", text);
    }
    if (slot.scuttel)
        scuttel_destroy(std::move(slot.scuttel));
    return 0;
}
