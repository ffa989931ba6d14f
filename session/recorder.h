#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "link/recording.h"
#include "link/run.h"

// The recording of a session's runs: every run is recorded into one file of
// its own in the temporary folder, rewritten by every run, through the same
// writer as scuttel run --record. The file has no name there (O_TMPFILE, or
// a name taken away as soon as it is made), so nothing of it outlives the
// session, however the program ends. open: a run is being written; kept:
// the file holds a whole run (or one cut off by Quit).
struct RunRecorder {
    std::FILE* file = nullptr;  // null before the first run, or without a temporary folder
    RecordingWriter writer;
    bool open = false;
    bool kept = false;
};

// Begins the recording of a run before its controller starts; a recording
// still open is abandoned first. Without a temporary folder the run goes
// unrecorded.
void recorder_begin(RunRecorder& recorder, const std::string& maze_text, const std::string& controller,
                    const std::vector<std::string>& arguments = {});

// A trace line of the run (the reader's, under the run lock).
void recorder_trace(RunRecorder& recorder, TraceKind kind, const char* bytes, size_t size);

// Once the run is idle and has ended: writes its end line (done, error or
// stopped) with its result. Does nothing otherwise.
void recorder_settle(RunRecorder& recorder, ControllerRun& run);

// After Quit or Restart abandoned the run: kept as one cut off.
void recorder_abandon(RunRecorder& recorder);

// Closes the temporary file; call as the session goes.
void recorder_finish(RunRecorder& recorder);

// Whether a run has been recorded (false before the first).
bool recorder_kept(const RunRecorder& recorder);

// Copies the recording to name without ever destroying the file that was
// there (the safe save). Returns 0, ERROR_READ_FILE when the recording
// could not be read, or the save's code.
int32_t recorder_save_as(const RunRecorder& recorder, const std::string& name);
