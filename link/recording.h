#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "link/run.h"
#include "maze/maze.h"
#include "os/safe_save.h"
#include "sim/scuttel.h"

// A recording (.scuttelrec) is JSON Lines: a header line with the maze as it
// stood before the run, one line per request served, and an end line with
// the outcome. Every string holds bytes: printable ASCII stands as it is
// (with \" and \\), every other byte is written as \u00XX and read back as
// that one byte, so requests that are not UTF-8 come back exactly.

// The version recordings are written in. Version 2 knew the marks (the
// letters p, w, b and e); in a recording of version 1 they are the errors
// they were then, and replay so.
constexpr int32_t RECORDING_VERSION = 2;

// The first line: what was run on what.
struct RecordingHeader {
    std::string maze;                    // the .maz text before the run
    std::string controller;              // the path as given
    std::vector<std::string> arguments;  // after the path
    bool has_seed = false;
    std::string seed;     // SCUTTEL_SEED as it was set
    std::string started;  // ISO 8601 UTC: "2026-12-22T08:05:17Z"
    // The version it was written in: 1 or RECORDING_VERSION.
    int32_t version = RECORDING_VERSION;
};

// One request and its reply, without their line ends. A request that got no
// reply (it failed, or the run ended inside it) has has_reply false.
struct RecordingStep {
    int64_t n = 0;   // 1 for the first request
    int64_t ms = 0;  // since the start of the run
    std::string request;
    bool has_reply = false;
    std::string reply;
};

// The last line: how the run ended, as scuttel run --json tells it.
struct RecordingEnd {
    std::string end = "done";  // "done", "error" or "timeout"
    int32_t error_code = 0;
    bool has_error = false;
    std::string error;
    bool has_detail = false;  // after an error, and what a timeout waited for
    std::string detail;
    RunResult result;
};

// The bytes of text as the inside of a JSON string, appended to out.
void recording_escape(const std::string& text, std::string& out);

// Writes a recording while the run goes. open and finish run on the main
// thread, trace on the reader thread (the run's trace hook), in between. A
// recording opened by name is written as a safe stream (os/safe_save.h):
// it takes its name only once finished whole, and the old file stays until
// then.
struct RecordingWriter {
    SafeStream file;              // the named recording
    std::FILE* stream = nullptr;  // where the lines go: file's, or the caller's
    std::string partial;          // after a failure or a cut: where what was written is kept
    int64_t start_ms = 0;
    int64_t served = 0;
    bool pending = false;  // a request traced whose reply has not come
    RecordingStep step;    // that request
    std::string line;      // reused for every line
    bool failed = false;   // a write failed: finish reports it
    uint64_t limit = 0;    // the most bytes written; 0 for no limit
    uint64_t written = 0;  // bytes handed to the stream
    uint64_t dropped = 0;  // bytes of lines left out for the limit
    int64_t steps_written = 0;
};

// Creates the recording path (as a safe stream) and writes the header line.
// Returns 0, or ERROR_OPEN_FILE (nothing is made).
int32_t recording_open(RecordingWriter& writer, const std::string& path, const RecordingHeader& header);

// The same onto a stream the caller owns and closes (a file without a name,
// say); finish and abandon flush it and leave it open.
int32_t recording_open_stream(RecordingWriter& writer, std::FILE* stream, const RecordingHeader& header);

// Stops writing steps once limit bytes have been written: a flood of
// requests cannot fill the disk. Call after open; dropped counts the bytes
// of the lines left out.
void recording_set_limit(RecordingWriter& writer, uint64_t limit);

// Takes one trace event of the run: a request is kept until its reply comes,
// then both are written as one line into the file's buffer.
void recording_trace(RecordingWriter& writer, TraceKind kind, const char* bytes, size_t size);

// Writes a request left without a reply, then the end line, and puts the
// file in place. Returns 0, or ERROR_WRITE_FILE when anything could not be
// written: then the old file stays as it was and what was written is kept
// as PATH.partial, named in writer.partial ("" when even that failed). A
// recording whose steps were stopped by the limit (dropped above 0) gets
// no end line: it reads as one cut off after its last whole step.
int32_t recording_finish(RecordingWriter& writer, const RecordingEnd& end);

// Writes what was traced and keeps it without an end line, as for a run
// that was killed: it reads as one cut off. A named recording is kept as
// PATH.partial (named in writer.partial) and the old file stays.
void recording_abandon(RecordingWriter& writer);

// The maze as its .maz text, for the header; empty when memory runs out.
std::string recording_maze_text(const Maze& maze);

// The time now as the header's "started": ISO 8601 UTC to the second.
std::string recording_now();

// The longest line a recording has, but for its header: a request, its
// reply, an error's detail, each escaped, fit many times over.
constexpr size_t RECORDING_LINE_MOST = size_t{64} << 10;

// The longest header: that and the text of the largest maze, escaped.
constexpr size_t RECORDING_HEADER_MOST = RECORDING_LINE_MOST + 8 * static_cast<size_t>(MAZE_MAX_FIELDS);

// The deepest nesting of a line: an object in an object (the end line's
// result, the header's arguments), with room for one more.
constexpr int RECORDING_DEPTH_MOST = 3;

// A recording as read back.
struct Recording {
    RecordingHeader header;
    std::vector<RecordingStep> steps;
    bool has_end = false;  // false for a recording cut off
    RecordingEnd end;
    bool cut = false;  // the file ended inside a line, which was left out
};

// Whether the last step of a recording, last, was applied to the model in
// the run that ended as end tells (has_end false: it was cut off). A last
// request without a reply in a run that was stopped (a timeout, a stop, a
// limit) was refused before it was applied, and is not replayed; after an
// error it may have been applied before its reply could not be written,
// and is replayed (a request that failed fails again). Every other step
// was applied.
bool recording_last_applied(const RecordingStep& last, bool has_end, const RecordingEnd& end);

// The same for step index of a whole recording.
bool recording_step_applied(const Recording& recording, size_t index);

// Reads a recording as a stream, one line at a time, never holding more
// than a line (and the header): every line is checked against the format
// before anything of it is taken, a line longer than the format writes or
// nested deeper is refused unread, a number out of its range or a value of
// the wrong kind is an error of its line, and running out of memory is
// "not enough memory". Unknown keys are passed over.
// The reader's room for the members of a line, made once per reader.
struct RecordingScratch;

struct RecordingReader {
    RecordingHeader header;
    int64_t line = 0;          // the number of the last line read
    int64_t steps = 0;         // steps given so far
    uint64_t step_offset = 0;  // where in the file the line of the last step given begins
    bool has_end = false;      // once the steps are over: the end line was read
    RecordingEnd end;
    bool cut = false;   // the file ended inside a line, which was left out
    std::string error;  // "line 7: what is wrong" after a failure

    // Inside: the file, the bytes read and not yet taken, the step read
    // ahead (a step's fate waits for the line after it).
    int fd = -1;
    bool owns_fd = false;
    std::vector<char> buffer;
    size_t begin = 0;            // the first byte not yet taken
    size_t filled = 0;           // the bytes of buffer that hold data
    uint64_t buffer_offset = 0;  // where in the file buffer[0] lies
    bool at_eof = false;
    bool has_ahead = false;
    RecordingStep ahead;
    uint64_t ahead_offset = 0;
    bool over = false;
    std::shared_ptr<RecordingScratch> scratch;
};

// Opens the recording at path and reads its header. Returns true, or false
// with error set (0 for the file itself: "path: No such file").
bool recording_reader_open(RecordingReader& reader, const std::string& path);

// The same over bytes in memory (copied).
bool recording_reader_open_memory(RecordingReader& reader, const char* bytes, size_t size);

// The same over the file open at fd, from its start; fd stays the caller's.
bool recording_reader_open_fd(RecordingReader& reader, int fd);

// What the next call gave: a step; no step left (has_end, end and cut tell
// how the file ended); or an error (error set, nothing more to read).
enum class RecordingNext { Step, Over, Error };

// Reads the next step and whether the run applied it (see
// recording_last_applied).
RecordingNext recording_reader_next(RecordingReader& reader, RecordingStep& step, bool& applied);

// Closes the file.
void recording_reader_close(RecordingReader& reader);

// Reads the step whose line begins at offset of the file at fd (as
// step_offset gave it), which must be request n. Returns true, or false
// with what is wrong in error.
bool recording_read_step_at(int fd, uint64_t offset, int64_t n, RecordingStep& step, std::string& error);

// Reads count steps, the first of them request first_n, from the line that
// begins at offset on. Returns true with them in steps, or false with what
// is wrong in error.
bool recording_read_steps_at(int fd, uint64_t offset, int64_t first_n, size_t count, std::vector<RecordingStep>& steps,
                             std::string& error);

// Writes recording whole onto stream, as the writer would have written it
// while its run went (with its own numbers and times): its header, its
// steps, and its end line when it has one. Returns 0, or ERROR_WRITE_FILE.
int32_t recording_write(const Recording& recording, std::FILE* stream);

// Reads a whole recording into memory. Returns true, or false with the line
// number (0 for the file itself) and what is wrong in error.
bool recording_read(const std::string& path, Recording& recording, std::string& error);
bool recording_read_memory(const char* bytes, size_t size, Recording& recording, std::string& error);

// The same model as the run, applied to recorded requests on the recorded
// maze. observer, when given, sees the scuttel's events as in a run, with
// observer_context; marked, when given, each mark after marks took it,
// with observer_context too.
//
// A request that fails ends the run, as it did when it was recorded: after
// it nothing more is applied (replay_step refuses every later request), in
// scuttel replay, scuttel render and the window alike.
struct Replay {
    std::unique_ptr<Maze> maze;
    ScuttelSlot slot;
    Protocol protocol;
    Marks marks;  // the marks as the requests so far left them
    void (*marked)(void* context, const Mark& mark) = nullptr;
    ScuttelObserver observer = nullptr;
    void* observer_context = nullptr;
    bool ended = false;    // a request failed: the run ended there
    int32_t ended_at = 0;  // the number of that request
    // The request being fed to the interpreter, then its line end.
    const char* input = nullptr;
    size_t input_size = 0;
    size_t input_at = 0;
};

// Reads the maze of a recording into replay. Returns false when the text is
// not a maze or memory runs out.
bool replay_begin(Replay& replay, const std::string& maze_text, ScuttelObserver observer = nullptr,
                  void* observer_context = nullptr);

// replay_begin with the maze of a recording's header, whose version decides
// whether marks are requests.
bool replay_begin(Replay& replay, const RecordingHeader& header, ScuttelObserver observer = nullptr,
                  void* observer_context = nullptr);

// Applies one recorded request. Returns true with its reply (no LF) in
// reply, or false with the detail of its failure in reply; after a failure
// (replay.ended) every later request is refused unapplied, with "the run
// ended at request N" in reply.
bool replay_step(Replay& replay, const std::string& request, std::string& reply);

// The result as the run takes it from the scuttel at its end.
RunResult replay_result(const Replay& replay);

// Destroys the scuttel, as the end of a run does.
void replay_end(Replay& replay);
