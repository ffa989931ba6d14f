#include "link/recording.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "maze/maze_file.h"

namespace {

const char HEX[] = "0123456789abcdef";

// Whether a byte stands as it is inside a recorded string.
bool plain(uint8_t b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

void append_string(std::string& out, const std::string& text) {
    out += '"';
    recording_escape(text, out);
    out += '"';
}

void append_number(std::string& out, int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

// Without the line end that ended it: a CR or an LF, as the request text
// holds it.
size_t content_size(const char* bytes, size_t size) {
    if (size > 0 && (bytes[size - 1] == '\n' || bytes[size - 1] == '\r'))
        size--;
    return size;
}

// The line in w.line, with its LF. Past the limit no step goes out any more
// (also a shorter one later: the steps must stay in their order).
void write_line(RecordingWriter& w, bool step) {
    w.line += '\n';
    if (w.limit > 0 && (w.dropped > 0 || w.written + w.line.size() > w.limit)) {
        if (step) {
            w.dropped += w.line.size();
            return;
        }
    }
    if (fwrite_unlocked(w.line.data(), 1, w.line.size(), w.stream) != w.line.size())
        w.failed = true;
    w.written += w.line.size();
    w.steps_written += step ? 1 : 0;
}

void write_step(RecordingWriter& w, const RecordingStep& step) {
    w.line.clear();
    w.line += "{\"n\":";
    append_number(w.line, step.n);
    w.line += ",\"ms\":";
    append_number(w.line, step.ms);
    w.line += ",\"request\":";
    append_string(w.line, step.request);
    w.line += ",\"reply\":";
    if (step.has_reply)
        append_string(w.line, step.reply);
    else
        w.line += "null";
    w.line += '}';
    write_line(w, true);
}

void write_header(RecordingWriter& w, const RecordingHeader& header) {
    w.line.reserve(256);
    // The header's version: a recording written again keeps what its
    // requests meant.
    w.line = "{\"format\":\"scuttel-recording\",\"version\":";
    append_number(w.line,
                  header.version >= 1 && header.version <= RECORDING_VERSION ? header.version : RECORDING_VERSION);
    w.line += ",\"maze\":";
    append_string(w.line, header.maze);
    w.line += ",\"controller\":";
    append_string(w.line, header.controller);
    w.line += ",\"arguments\":[";
    for (size_t i = 0; i < header.arguments.size(); i++) {
        if (i > 0)
            w.line += ',';
        append_string(w.line, header.arguments[i]);
    }
    w.line += "],\"seed\":";
    if (!header.has_seed) {
        w.line += "null";
    } else {
        // A plain number of up to 18 digits stands as a number, anything
        // else as the string it was.
        bool number = !header.seed.empty() && header.seed.size() <= 18 &&
                      header.seed.find_first_not_of("0123456789") == std::string::npos &&
                      (header.seed == "0" || header.seed[0] != '0');
        if (number)
            w.line += header.seed;
        else
            append_string(w.line, header.seed);
    }
    w.line += ",\"started\":";
    append_string(w.line, header.started);
    w.line += '}';
    write_line(w, false);
    // The header goes out at once: even a run killed early leaves a
    // recording that can be read.
    if (std::fflush(w.stream) != 0)
        w.failed = true;
}

void write_end(RecordingWriter& w, const RecordingEnd& end) {
    w.line.clear();
    w.line += "{\"end\":";
    append_string(w.line, end.end);
    w.line += ",\"error_code\":";
    append_number(w.line, end.error_code);
    w.line += ",\"error\":";
    if (end.has_error)
        append_string(w.line, end.error);
    else
        w.line += "null";
    w.line += ",\"detail\":";
    if (end.has_detail)
        append_string(w.line, end.detail);
    else
        w.line += "null";
    w.line += ",\"result\":{\"corn_collected\":";
    append_number(w.line, end.result.corn_collected);
    w.line += ",\"moves_made\":";
    append_number(w.line, end.result.moves_made);
    w.line += ",\"crashes_against_walls\":";
    append_number(w.line, end.result.crashes_against_walls);
    w.line += ",\"score\":";
    append_number(w.line, end.result.score);
    w.line += "}}";
    write_line(w, false);
}

// Writes the request left without a reply, and flushes.
void write_pending(RecordingWriter& w) {
    if (w.pending) {
        write_step(w, w.step);
        w.pending = false;
    }
}

// Ends a named recording cut off: kept as PATH.partial.
void keep_partial(RecordingWriter& w) {
    if (safe_stream_keep_partial(w.file, w.partial) != SAFE_SAVE_OK)
        w.partial.clear();
}

// The request stream of the interpreter, over the request being replayed
// and then the line end that the recording left out.
int32_t replay_read(void* context, uint8_t& byte) {
    auto& replay = *static_cast<Replay*>(context);
    if (!replay.input || replay.input_at > replay.input_size)
        return 0;
    byte = replay.input_at < replay.input_size ? static_cast<uint8_t>(replay.input[replay.input_at]) : '\n';
    replay.input_at++;
    return 1;
}

int32_t replay_take(void* context, uint8_t& byte) { return replay_read(context, byte); }

int32_t replay_write(void*, const char*, size_t) { return 0; }

void replay_mark(void* context, const Mark& mark) {
    auto& replay = *static_cast<Replay*>(context);
    marks_apply(replay.marks, mark);
    if (replay.marked)
        replay.marked(replay.observer_context, mark);
}

int32_t replay_create(void* context, ScuttelSlot& slot) {
    auto& replay = *static_cast<Replay*>(context);
    slot.scuttel = scuttel_create(*replay.maze, 0, 0, replay.observer, replay.observer_context);
    return slot.scuttel ? 0 : ERROR_NO_MEMORY;
}

}  // namespace

void recording_escape(const std::string& text, std::string& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // The plain bytes up to the next one that needs an escape, at once.
        const char* run = p;
        while (p < end && plain(static_cast<uint8_t>(*p)))
            p++;
        out.append(run, static_cast<size_t>(p - run));
        if (p == end)
            break;
        const uint8_t b = static_cast<uint8_t>(*p++);
        switch (b) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char escape[6] = {'\\', 'u', '0', '0', HEX[b >> 4], HEX[b & 15]};
            out.append(escape, sizeof escape);
        }
        }
    }
}

int32_t recording_open(RecordingWriter& w, const std::string& path, const RecordingHeader& header) {
    w = RecordingWriter{};
    if (safe_stream_open(w.file, path) != SAFE_SAVE_OK)
        return ERROR_OPEN_FILE;
    w.stream = w.file.stream;
    // Whole blocks at a time: the reader thread writes as it serves.
    std::setvbuf(w.stream, nullptr, _IOFBF, size_t{1} << 16);
    w.start_ms = run_clock_ms();
    write_header(w, header);
    return 0;
}

int32_t recording_open_stream(RecordingWriter& w, std::FILE* stream, const RecordingHeader& header) {
    w = RecordingWriter{};
    w.stream = stream;
    w.start_ms = run_clock_ms();
    write_header(w, header);
    return 0;
}

void recording_set_limit(RecordingWriter& w, uint64_t limit) { w.limit = limit; }

void recording_trace(RecordingWriter& w, TraceKind kind, const char* bytes, size_t size) {
    if (!w.stream)
        return;
    if (kind == TraceKind::Reply) {
        if (!w.pending)
            return;
        w.step.has_reply = true;
        w.step.reply.assign(bytes, size > 0 && bytes[size - 1] == '\n' ? size - 1 : size);
        write_step(w, w.step);
        w.pending = false;
        return;
    }
    // A request whose predecessor got no reply: the run went on without it
    // (it cannot, today), so it is kept without one.
    if (w.pending)
        write_step(w, w.step);
    w.pending = true;
    w.step.n = ++w.served;
    w.step.ms = run_clock_ms() - w.start_ms;
    w.step.request.assign(bytes, content_size(bytes, size));
    w.step.has_reply = false;
}

int32_t recording_finish(RecordingWriter& w, const RecordingEnd& end) {
    if (!w.stream)
        return ERROR_WRITE_FILE;
    write_pending(w);
    // Steps left out for the limit: the end line would claim a result that
    // the steps do not reach, so the recording reads as one cut off.
    if (w.dropped == 0)
        write_end(w, end);
    std::FILE* stream = w.stream;
    w.stream = nullptr;
    if (!w.file.stream) {  // the caller's stream
        if (std::fflush(stream) != 0)
            w.failed = true;
        return w.failed ? ERROR_WRITE_FILE : 0;
    }
    if (!w.failed && safe_stream_commit(w.file) == SAFE_SAVE_OK)
        return 0;
    keep_partial(w);
    return ERROR_WRITE_FILE;
}

void recording_abandon(RecordingWriter& w) {
    if (!w.stream)
        return;
    write_pending(w);
    std::FILE* stream = w.stream;
    w.stream = nullptr;
    if (!w.file.stream) {
        std::fflush(stream);
        return;
    }
    keep_partial(w);
}

std::string recording_maze_text(const Maze& maze) {
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&bytes, &size);
    if (!stream)
        return {};
    maze_write(maze, stream);
    std::fclose(stream);
    std::string text(bytes, size);
    std::free(bytes);
    return text;
}

std::string recording_now() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

int32_t recording_write(const Recording& recording, std::FILE* stream) {
    RecordingWriter w;
    w.stream = stream;
    write_header(w, recording.header);
    for (const RecordingStep& step : recording.steps)
        write_step(w, step);
    if (recording.has_end)
        write_end(w, recording.end);
    if (std::fflush(stream) != 0)
        w.failed = true;
    return w.failed ? ERROR_WRITE_FILE : 0;
}

bool recording_last_applied(const RecordingStep& last, bool has_end, const RecordingEnd& end) {
    return !(!last.has_reply && has_end && end.end != "error" && end.end != "done");
}

bool recording_step_applied(const Recording& recording, size_t index) {
    if (index + 1 < recording.steps.size())
        return true;
    return recording_last_applied(recording.steps[index], recording.has_end, recording.end);
}

bool replay_begin(Replay& replay, const std::string& maze_text, ScuttelObserver observer, void* observer_context) {
    std::FILE* stream = fmemopen(const_cast<char*>(maze_text.data()), maze_text.size(), "r");
    if (!stream)
        return false;
    replay.maze = maze_read(stream);
    std::fclose(stream);
    if (!replay.maze)
        return false;
    replay.observer = observer;
    replay.observer_context = observer_context;
    replay.ended = false;
    replay.ended_at = 0;
    replay.protocol = Protocol{};
    replay.protocol.stream = {&replay, replay_read, replay_write, replay_take};
    replay.protocol.slot = &replay.slot;
    replay.protocol.context = &replay;
    replay.protocol.create = replay_create;
    replay.protocol.mark = replay_mark;
    replay.protocol.maze = replay.maze.get();
    marks_reset(replay.marks, replay.maze->xext, replay.maze->yext);
    return true;
}

bool replay_begin(Replay& replay, const RecordingHeader& header, ScuttelObserver observer, void* observer_context) {
    if (!replay_begin(replay, header.maze, observer, observer_context))
        return false;
    replay.protocol.marks = header.version >= 2;
    return true;
}

bool replay_step(Replay& replay, const std::string& request, std::string& reply) {
    if (replay.ended) {
        reply = "the run ended at request " + std::to_string(replay.ended_at);
        return false;
    }
    // The line end was left out of the recording; any one ends a request.
    replay.input = request.data();
    replay.input_size = request.size();
    replay.input_at = 0;
    Protocol& p = replay.protocol;
    p.detail.clear();
    Request& parsed = p.request;
    int32_t r = read_request(p, parsed);
    Reply computed;
    if (r == 0)
        r = apply_request(p, parsed, computed);
    replay.input = nullptr;
    if (r != 0) {
        replay.ended = true;
        replay.ended_at = p.number;
        reply = p.detail;
        return false;
    }
    char text[128];
    int32_t n = format_reply(computed, text, sizeof text);
    reply.assign(text, static_cast<size_t>(n > 0 ? n - 1 : 0));
    return true;
}

RunResult replay_result(const Replay& replay) {
    if (!replay.slot.scuttel)
        return RunResult{};
    const Scuttel& s = *replay.slot.scuttel;
    return {s.delivered, s.moves, s.crashes, s.score};
}

void replay_end(Replay& replay) {
    if (replay.slot.scuttel)
        scuttel_destroy(std::move(replay.slot.scuttel));
}
