/*
 * Opens the log files of one run and ends them in one of two ways. case_logs_open fills a CaseLogs
 * and gives the CaseRun the trace's stream and a pointer to the recording inside it, so the
 * CaseLogs must stay where it is until the run is over. After that case_logs_finish puts the files
 * in place, or case_logs_abandon keeps what was written as parts. A file that fails adds a message
 * and turns the result false, but the others are still dealt with.
 */
#include "tools/grade_logs.h"

#include <cinttypes>
#include <cstdio>

namespace {

// FNV-1a: a short mark of a long name, the same on every machine.
uint32_t name_mark(const std::string& name) {
    // The bytes are taken as unsigned, so names beyond ASCII give the same mark whether char is
    // signed or not, and the product wraps at 32 bits by design. Changing this renames the logs of
    // long names.
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string limit_text(double mb) {
    char text[48];
    std::snprintf(text, sizeof text, "--log-limit %g MB", mb);
    return text;
}

std::string dropped_note(uint64_t bytes, const char* of, double limit_mb) {
    return "[scuttel grade: " + std::to_string(bytes) + " more bytes of " + of + " were dropped (" +
           limit_text(limit_mb) + ")]\n";
}

// A file that could not be written, and where its part went.
std::string failed_text(const std::string& path, const std::string& kept) {
    std::string text = "write error on file " + path;
    if (!kept.empty())
        text += "; what was written is kept in " + kept;
    return text;
}

}  // namespace

std::string grade_log_name(const std::string& case_name) {
    if (case_name.size() <= GRADE_LOG_NAME_MOST)
        return case_name;
    char mark[16];
    std::snprintf(mark, sizeof mark, "~%08" PRIx32, name_mark(case_name));
    // The mark takes 9 bytes, "~" and eight digits, so of the 236 allowed 227 are left for the
    // name. If the cut falls inside a character, that whole character is dropped.
    size_t keep = GRADE_LOG_NAME_MOST - 9;
    // Not inside a UTF-8 character: back up over its continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(case_name[keep]) & 0xC0) == 0x80)
        keep--;
    return case_name.substr(0, keep) + mark;
}

bool case_logs_open(CaseLogs& logs, const std::string& folder, const std::string& name, const RecordingHeader& header,
                    double limit_mb, bool full, CaseRun& run, std::vector<std::string>& messages) {
    logs.open = true;
    logs.full = full;
    logs.base = folder + "/" + grade_log_name(name);
    logs.limit_mb = limit_mb;
    // Half a megabyte gives 524288 bytes; 0 stays 0, which stands for no limit.
    const auto limit = static_cast<uint64_t>(limit_mb * 1048576.0);
    bool ok = true;
    const std::string trace = logs.base + ".trace";
    if (!full) {
        // No trace.
    } else if (safe_stream_open(logs.trace, trace) == SAFE_SAVE_OK) {
        run.trace = logs.trace.stream;
        run.trace_limit = limit;
    } else {
        messages.push_back("cannot open file " + trace);
        ok = false;
    }
    const std::string recording = logs.base + ".scuttelrec";
    if (recording_open(logs.recording, recording, header) == 0) {
        recording_set_limit(logs.recording, limit);
        logs.recording_open = true;
        run.recording = &logs.recording;
    } else {
        messages.push_back("cannot open file " + recording);
        ok = false;
    }
    return ok;
}

bool case_logs_finish(CaseLogs& logs, const CaseOutcome& outcome, std::vector<std::string>& messages, bool& recorded) {
    recorded = false;
    if (!logs.open)
        return true;
    // Cleared first, so finishing the same logs again does nothing and returns true.
    logs.open = false;
    bool ok = true;
    const RunReport& report = outcome.report;
    if (logs.trace.stream) {
        // The note has to go into the stream before the commit, which puts the trace in place.
        if (outcome.trace_dropped > 0)
            std::fputs(dropped_note(outcome.trace_dropped, "the trace", logs.limit_mb).c_str(), logs.trace.stream);
        if (safe_stream_commit(logs.trace) != SAFE_SAVE_OK) {
            std::string kept;
            safe_stream_keep_partial(logs.trace, kept);
            messages.push_back(failed_text(logs.base + ".trace", kept));
            ok = false;
        }
    }
    std::string notes;  // what the limits dropped, after standard error
    if (outcome.stderr_dropped > 0)
        notes += "[scuttel grade: " + std::to_string(outcome.stderr_dropped) +
                 " more bytes of standard error were dropped]\n";
    if (logs.recording_open) {
        RecordingEnd end;
        end.end = report.end;
        end.error_code = report.error_code;
        end.has_error = !report.error.empty();
        end.error = report.error;
        end.has_detail = !report.detail.empty();
        end.detail = report.detail;
        end.result = report.result;
        // Cleared before the attempt, so that a later case_logs_abandon leaves this recording
        // alone whether or not finishing it worked.
        logs.recording_open = false;
        recorded = recording_finish(logs.recording, end) == 0;
        if (!recorded) {
            messages.push_back(failed_text(logs.base + ".scuttelrec", logs.recording.partial));
            ok = false;
        } else if (logs.recording.dropped > 0) {
            notes += "[scuttel grade: the recording stops after request " +
                     std::to_string(logs.recording.steps_written) + ": " + std::to_string(logs.recording.dropped) +
                     " more bytes of it were dropped (" + limit_text(logs.limit_mb) + ")]\n";
        }
    }
    // The log comes last because the recording's note is known only once the recording is
    // finished.
    std::string log = outcome.stderr_kept;
    // Standard error may stop in the middle of a line; the line end keeps the first note on a line
    // of its own.
    if (!notes.empty() && !log.empty() && log.back() != '\n')
        log += '\n';
    log += notes;
    // Saved even when empty, or the log of an earlier grade would stay beside the new recording.
    if (logs.full && safe_save_text(logs.base + ".log", log) != SAFE_SAVE_OK) {
        messages.push_back("write error on file " + logs.base + ".log");
        ok = false;
    }
    return ok;
}

void case_logs_abandon(CaseLogs& logs) {
    logs.open = false;
    std::string kept;
    if (logs.trace.stream)
        safe_stream_keep_partial(logs.trace, kept);
    if (logs.recording_open)
        recording_abandon(logs.recording);
    logs.recording_open = false;
}
