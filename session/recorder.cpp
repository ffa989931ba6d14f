/*
 * Records each run of a session over the one before in a single nameless file, and copies that
 * file out on request. recorder_begin empties the file and opens the writer, recorder_trace adds
 * to it, and recorder_settle or recorder_abandon ends it. open guards these steps: while it is
 * false, traces and endings do nothing, which is also how a run goes on when no file could be
 * made.
 */
#include "session/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/error_code.h"
#include "link/explain.h"
#include "os/safe_save.h"

namespace {

// A file in the temporary folder without a name: O_TMPFILE where the file
// system has it, else a name taken away right after it was made.
std::FILE* temporary_file() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string pattern = folder + "/wscuttel-XXXXXX.scuttelrec";
        // 11 is the length of ".scuttelrec", the part after the X's that must stay. mkostemps
        // writes the name it chose into pattern, which unlink needs below.
        fd = mkostemps(pattern.data(), 11, O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        unlink(pattern.c_str());
    }
    std::FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) {
        // A failed fdopen does not take over the descriptor, so it is closed here.
        close(fd);
        return nullptr;
    }
    // Whole blocks at a time: the reader thread writes as it serves.
    std::setvbuf(file, nullptr, _IOFBF, size_t{1} << 16);
    return file;
}

}  // namespace

void recorder_begin(RunRecorder& r, const std::string& maze_text, const std::string& controller,
                    const std::vector<std::string>& arguments) {
    if (r.open) {
        recording_abandon(r.writer);
        r.open = false;
    }
    if (r.file == nullptr) {
        r.file = temporary_file();
    }
    r.kept = false;
    // The seek comes first because it also writes out what the stream still buffers; after the
    // ftruncate those bytes would land in the new recording. Without the seek, writing would go on
    // at the old position and leave a gap of zeros before it.
    if (r.file == nullptr || std::fseek(r.file, 0, SEEK_SET) != 0 || ftruncate(fileno(r.file), 0) != 0) {
        return;
    }
    RecordingHeader header;
    header.maze = maze_text;
    header.controller = controller;
    header.arguments = arguments;
    header.started = recording_now();
    if (const char* seed = std::getenv("SCUTTEL_SEED")) {
        header.has_seed = true;
        header.seed = seed;
    }
    r.writer = RecordingWriter{};
    r.open = recording_open_stream(r.writer, r.file, header) == 0;
}

void recorder_trace(RunRecorder& r, TraceKind kind, const char* bytes, size_t size) {
    if (r.open) {
        recording_trace(r.writer, kind, bytes, size);
    }
}

void recorder_settle(RunRecorder& r, ControllerRun& run) {
    // Can be called again and again: until the run has ended nothing happens, and once the end is
    // written open is false.
    if (!r.open || run_state(run) != RunState::Idle) {
        return;
    }
    const RunOutcome outcome = run_outcome(run);
    if (outcome == RunOutcome::None) {
        return;  // not ended yet
    }
    const RunError error = run_error(run);
    RecordingEnd end;
    end.end = outcome == RunOutcome::Done ? "done" : outcome == RunOutcome::Error ? "error" : "stopped";
    end.error_code = error.code;
    end.has_error = error.code != 0;
    end.has_detail = error.code != 0;
    if (error.code != 0) {
        end.error = error_text_alone(error.code);
        end.detail = error.detail;
    }
    end.result = run_result(run);
    // Cleared before the outcome is known, so a recording that fails to finish is not tried again
    // and kept stays false.
    r.open = false;
    r.kept = recording_finish(r.writer, end) == 0;
}

void recorder_abandon(RunRecorder& r) {
    if (r.open) {
        recording_abandon(r.writer);
        r.open = false;
        r.kept = true;
    }
}

void recorder_finish(RunRecorder& r) {
    // Must come before fclose, since the writer works on the same stream.
    recorder_abandon(r);
    if (r.file != nullptr) {
        std::fclose(r.file);
    }
    // Sets file back to null, so a later recorder_begin makes a new file instead of using the
    // closed one.
    r = RunRecorder{};
}

bool recorder_kept(const RunRecorder& r) { return r.kept; }

int32_t recorder_save_as(const RunRecorder& r, const std::string& name) {
    if (r.file == nullptr) {
        return ERROR_READ_FILE;
    }
    const int fd = fileno(r.file);
    return safe_save(name, [&](std::FILE* out) -> int32_t {
        char buffer[1 << 16];
        off_t at = 0;
        for (;;) {
            // pread keeps its own place in at and leaves the position that r.file writes from
            // alone. It sees only what the stream has already passed to the system, not what is
            // still in its buffer.
            const ssize_t got = pread(fd, buffer, sizeof buffer, at);
            if (got < 0) {
                return ERROR_READ_FILE;
            }
            if (got == 0) {
                return SAFE_SAVE_OK;
            }
            if (std::fwrite(buffer, 1, static_cast<size_t>(got), out) != static_cast<size_t>(got)) {
                return SAFE_SAVE_WRITE_ERROR;
            }
            at += got;
        }
    });
}
