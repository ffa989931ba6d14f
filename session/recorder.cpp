#include "session/recorder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/error_code.h"
#include "link/explain.h"
#include "os/safe_save.h"

namespace {

std::string temporary_path() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/wscuttel-XXXXXX.scuttelrec";
    const int fd = mkstemps(pattern.data(), 11);
    if (fd < 0) {
        return "";
    }
    close(fd);
    return pattern;
}

}  // namespace

void recorder_begin(RunRecorder& r, const std::string& maze_text, const std::string& controller,
                    const std::vector<std::string>& arguments) {
    if (r.open) {
        recording_abandon(r.writer);
        r.open = false;
    }
    if (r.path.empty()) {
        r.path = temporary_path();
    }
    r.kept = false;
    if (r.path.empty()) {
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
    r.open = recording_open(r.writer, r.path, header) == 0;
}

void recorder_trace(RunRecorder& r, TraceKind kind, const char* bytes, size_t size) {
    if (r.open) {
        recording_trace(r.writer, kind, bytes, size);
    }
}

void recorder_settle(RunRecorder& r, ControllerRun& run) {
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
    recorder_abandon(r);
    if (!r.path.empty()) {
        std::remove(r.path.c_str());
    }
    r = RunRecorder{};
}

std::string recorder_path(const RunRecorder& r) { return r.kept ? r.path : std::string(); }

int32_t recorder_save_as(const RunRecorder& r, const std::string& name) {
    const std::string from = r.path;
    return safe_save(name, [&](std::FILE* out) -> int32_t {
        std::FILE* in = std::fopen(from.c_str(), "rb");
        if (in == nullptr) {
            return ERROR_READ_FILE;
        }
        char buffer[1 << 16];
        size_t got = 0;
        int32_t result = SAFE_SAVE_OK;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            if (std::fwrite(buffer, 1, got, out) != got) {
                result = SAFE_SAVE_WRITE_ERROR;
                break;
            }
        }
        if (std::ferror(in)) {
            result = ERROR_READ_FILE;
        }
        std::fclose(in);
        return result;
    });
}
