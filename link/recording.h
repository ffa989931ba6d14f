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
// thread, trace on the reader thread (the run's trace hook), in between.
struct RecordingWriter {
    std::FILE* file = nullptr;
    std::string path;
    int64_t start_ms = 0;
    int64_t served = 0;
    bool pending = false;  // a request traced whose reply has not come
    RecordingStep step;    // that request
    std::string line;      // reused for every line
    bool failed = false;   // a write failed: finish reports it
};

// Creates path and writes the header line. Returns 0, or ERROR_OPEN_FILE.
int32_t recording_open(RecordingWriter& writer, const std::string& path, const RecordingHeader& header);

// Takes one trace event of the run: a request is kept until its reply comes,
// then both are written as one line into the file's buffer.
void recording_trace(RecordingWriter& writer, TraceKind kind, const char* bytes, size_t size);

// Writes a request left without a reply, then the end line, and closes the
// file. Returns 0, or ERROR_WRITE_FILE when anything could not be written.
int32_t recording_finish(RecordingWriter& writer, const RecordingEnd& end);

// Writes what was traced and closes the file without an end line, as for a
// run that was killed: the recording reads as one cut off.
void recording_abandon(RecordingWriter& writer);

// The maze as its .maz text, for the header; empty when memory runs out.
std::string recording_maze_text(const Maze& maze);

// The time now as the header's "started": ISO 8601 UTC to the second.
std::string recording_now();

// A recording as read back.
struct Recording {
    RecordingHeader header;
    std::vector<RecordingStep> steps;
    bool has_end = false;  // false for a recording cut off
    RecordingEnd end;
    bool cut = false;  // the file ended inside a line, which was left out
};

// Whether step index of recording was applied to the model in the run. A
// last request without a reply in a run that was stopped (a timeout, a
// stop, a limit) was refused before it was applied, and is not replayed;
// after an error it may have been applied before its reply could not be
// written, and is replayed (a request that failed fails again).
bool recording_step_applied(const Recording& recording, size_t index);

// Reads a recording. Returns true, or false with the line number (0 for the
// file itself) and what is wrong in error.
bool recording_read(const std::string& path, Recording& recording, std::string& error);
bool recording_read(std::FILE* stream, Recording& recording, std::string& error);

// The same model as the run, applied to recorded requests on the recorded
// maze. observer, when given, sees the scuttel's events as in a run, with
// observer_context; marked, when given, each mark after marks took it,
// with observer_context too.
struct Replay {
    std::unique_ptr<Maze> maze;
    ScuttelSlot slot;
    Protocol protocol;
    Marks marks;  // the marks as the requests so far left them
    void (*marked)(void* context, const Mark& mark) = nullptr;
    ScuttelObserver observer = nullptr;
    void* observer_context = nullptr;
    // The request being fed to the interpreter.
    const std::string* input = nullptr;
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
// reply, or false with the detail of its failure in reply.
bool replay_step(Replay& replay, const std::string& request, std::string& reply);

// The result as the run takes it from the scuttel at its end.
RunResult replay_result(const Replay& replay);

// Destroys the scuttel, as the end of a run does.
void replay_end(Replay& replay);
