#include "link/recording.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <nlohmann/json.hpp>

#include "maze/maze_file.h"

namespace {

// A line of a recording is at most this long before it is thought broken:
// the header carries the whole maze, so this is generous.
constexpr size_t LINE_MOST = size_t{1} << 30;

const char HEX[] = "0123456789abcdef";

void append_string(std::string& out, const std::string& text) {
    out += '"';
    recording_escape(text, out);
    out += '"';
}

void append_number(std::string& out, int64_t value) {
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    out.append(digits, static_cast<size_t>(n));
}

// Without the line end that ended it: a CR or an LF, as the request text
// holds it.
size_t content_size(const char* bytes, size_t size) {
    if (size > 0 && (bytes[size - 1] == '\n' || bytes[size - 1] == '\r'))
        size--;
    return size;
}

void write_line(RecordingWriter& w) {
    w.line += '\n';
    if (std::fwrite(w.line.data(), 1, w.line.size(), w.file) != w.line.size())
        w.failed = true;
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
    write_line(w);
}

// A JSON string read back as the bytes it was written from: every code
// point must be one byte (U+0000 to U+00FF).
bool bytes_of(const nlohmann::json& value, std::string& out) {
    if (!value.is_string())
        return false;
    const std::string& utf8 = value.get_ref<const std::string&>();
    out.clear();
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); i++) {
        uint8_t b = static_cast<uint8_t>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if ((b == 0xC2 || b == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<uint8_t>(utf8[i + 1]) & 0xC0) == 0x80) {
            out += static_cast<char>(((b & 0x03) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3F));
            i++;
        } else {
            return false;
        }
    }
    return true;
}

struct LineError {
    std::string what;
};

const nlohmann::json& member(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end())
        throw LineError{std::string("no \"") + name + "\""};
    return *it;
}

std::string bytes_member(const nlohmann::json& object, const char* name) {
    std::string out;
    if (!bytes_of(member(object, name), out))
        throw LineError{std::string("\"") + name + "\" is not a string of bytes"};
    return out;
}

int64_t integer_member(const nlohmann::json& object, const char* name) {
    const nlohmann::json& value = member(object, name);
    if (!value.is_number_integer())
        throw LineError{std::string("\"") + name + "\" is not a whole number"};
    return value.get<int64_t>();
}

int32_t int32_member(const nlohmann::json& object, const char* name) {
    int64_t value = integer_member(object, name);
    if (value < INT32_MIN || value > INT32_MAX)
        throw LineError{std::string("\"") + name + "\" is out of range"};
    return static_cast<int32_t>(value);
}

void read_header(const nlohmann::json& line, RecordingHeader& header) {
    const nlohmann::json& format = member(line, "format");
    if (!format.is_string() || format.get<std::string>() != "scuttel-recording")
        throw LineError{"not a scuttel recording"};
    const int64_t version = integer_member(line, "version");
    if (version < 1 || version > RECORDING_VERSION)
        throw LineError{"version " + member(line, "version").dump() + " is not known"};
    header.version = static_cast<int32_t>(version);
    header.maze = bytes_member(line, "maze");
    header.controller = bytes_member(line, "controller");
    const nlohmann::json& arguments = member(line, "arguments");
    if (!arguments.is_array())
        throw LineError{"\"arguments\" is not a list"};
    header.arguments.clear();
    for (const nlohmann::json& argument : arguments) {
        std::string bytes;
        if (!bytes_of(argument, bytes))
            throw LineError{"an argument is not a string of bytes"};
        header.arguments.push_back(bytes);
    }
    const nlohmann::json& seed = member(line, "seed");
    header.has_seed = !seed.is_null();
    if (seed.is_string())
        bytes_of(seed, header.seed);
    else if (seed.is_number_integer())
        header.seed = seed.dump();
    else if (!seed.is_null())
        throw LineError{"\"seed\" is neither a number, a string nor null"};
    header.started = bytes_member(line, "started");
}

void read_end(const nlohmann::json& line, RecordingEnd& end) {
    end.end = bytes_member(line, "end");
    end.error_code = int32_member(line, "error_code");
    const nlohmann::json& error = member(line, "error");
    end.has_error = !error.is_null();
    if (end.has_error)
        end.error = bytes_member(line, "error");
    end.has_detail = !member(line, "detail").is_null();
    if (end.has_detail)
        end.detail = bytes_member(line, "detail");
    const nlohmann::json& result = member(line, "result");
    if (!result.is_object())
        throw LineError{"\"result\" is not an object"};
    end.result.corn_collected = int32_member(result, "corn_collected");
    end.result.moves_made = int32_member(result, "moves_made");
    end.result.crashes_against_walls = int32_member(result, "crashes_against_walls");
    end.result.score = int32_member(result, "score");
}

// The request stream of the interpreter, over the request being replayed.
int32_t replay_read(void* context, uint8_t& byte) {
    auto& replay = *static_cast<Replay*>(context);
    if (!replay.input || replay.input_at >= replay.input->size())
        return 0;
    byte = static_cast<uint8_t>((*replay.input)[replay.input_at++]);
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
    for (char c : text) {
        uint8_t b = static_cast<uint8_t>(c);
        if (b >= 0x20 && b < 0x7F) {
            if (b == '"' || b == '\\')
                out += '\\';
            out += c;
            continue;
        }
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
        default: {
            char escape[6] = {'\\', 'u', '0', '0', HEX[b >> 4], HEX[b & 15]};
            out.append(escape, sizeof escape);
        }
        }
    }
}

int32_t recording_open(RecordingWriter& w, const std::string& path, const RecordingHeader& header) {
    w = RecordingWriter{};
    w.path = path;
    w.file = std::fopen(path.c_str(), "w");
    if (!w.file)
        return ERROR_OPEN_FILE;
    // Whole blocks at a time: the reader thread writes as it serves.
    std::setvbuf(w.file, nullptr, _IOFBF, size_t{1} << 16);
    w.start_ms = run_clock_ms();
    w.line.reserve(256);
    w.line = "{\"format\":\"scuttel-recording\",\"version\":";
    append_number(w.line, RECORDING_VERSION);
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
    write_line(w);
    // The header goes out at once: even a run killed early leaves a
    // recording that can be read.
    if (std::fflush(w.file) != 0)
        w.failed = true;
    return 0;
}

void recording_trace(RecordingWriter& w, TraceKind kind, const char* bytes, size_t size) {
    if (!w.file)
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
    if (!w.file)
        return ERROR_WRITE_FILE;
    if (w.pending) {
        write_step(w, w.step);
        w.pending = false;
    }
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
    write_line(w);
    if (std::fclose(w.file) != 0)
        w.failed = true;
    w.file = nullptr;
    return w.failed ? ERROR_WRITE_FILE : 0;
}

void recording_abandon(RecordingWriter& w) {
    if (!w.file)
        return;
    if (w.pending) {
        write_step(w, w.step);
        w.pending = false;
    }
    std::fclose(w.file);
    w.file = nullptr;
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

bool recording_read(const std::string& path, Recording& recording, std::string& error) {
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = recording_read(stream, recording, error);
    std::fclose(stream);
    return ok;
}

bool recording_read(std::FILE* stream, Recording& recording, std::string& error) {
    recording = Recording{};
    std::string text;
    int64_t number = 0;
    bool ended = false;
    for (;;) {
        text.clear();
        int c;
        while ((c = std::getc(stream)) != EOF && c != '\n') {
            text += static_cast<char>(c);
            if (text.size() > LINE_MOST) {
                error = "line " + std::to_string(number + 1) + ": longer than any recording writes";
                return false;
            }
        }
        if (c == EOF) {
            if (std::ferror(stream)) {
                error = "line " + std::to_string(number + 1) + ": the file could not be read";
                return false;
            }
            // A line without its LF was being written when the run was cut off.
            recording.cut = !text.empty();
            break;
        }
        number++;
        auto where = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        };
        if (ended)
            return where("a line after the end line");
        nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
        if (line.is_discarded())
            return where("not JSON");
        if (!line.is_object())
            return where("not a JSON object");
        try {
            if (number == 1) {
                read_header(line, recording.header);
            } else if (line.contains("end")) {
                read_end(line, recording.end);
                recording.has_end = true;
                ended = true;
            } else {
                RecordingStep step;
                step.n = integer_member(line, "n");
                if (step.n != static_cast<int64_t>(recording.steps.size()) + 1)
                    return where("request " + std::to_string(step.n) + " where " +
                                 std::to_string(recording.steps.size() + 1) + " was due");
                step.ms = integer_member(line, "ms");
                step.request = bytes_member(line, "request");
                step.has_reply = !member(line, "reply").is_null();
                if (step.has_reply)
                    step.reply = bytes_member(line, "reply");
                recording.steps.push_back(std::move(step));
            }
        } catch (const LineError& e) {
            return where(e.what);
        }
    }
    if (number == 0) {
        error = "line 1: no header line";
        return false;
    }
    return true;
}

bool recording_step_applied(const Recording& recording, size_t index) {
    const bool last = index + 1 == recording.steps.size();
    return !(last && !recording.steps[index].has_reply && recording.has_end && recording.end.end != "error" &&
             recording.end.end != "done");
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
    // The line end was left out of the recording; any one ends a request.
    std::string line = request + "\n";
    replay.input = &line;
    replay.input_at = 0;
    Protocol& p = replay.protocol;
    p.detail.clear();
    Request parsed;
    int32_t r = read_request(p, parsed);
    Reply computed;
    if (r == 0)
        r = apply_request(p, parsed, computed);
    replay.input = nullptr;
    if (r != 0) {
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
