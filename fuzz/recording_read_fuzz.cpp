// The recording reader on any bytes: read whole and read as a stream it
// must agree, never crash nor hold more than a line, and a recording read
// must replay through the model under the rule that a failed request ends
// the run. A step line as the writer lays it out is read by a shortcut:
// with a blank after its brace the whole scan reads it, and must read the
// same.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/recording.h"

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "recording_read: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    Recording whole;
    std::string error;
    const bool read = recording_read_memory(bytes, size, whole, error);
    require(read == error.empty(), "an error without its text, or a text without an error");

    // As a stream: the same steps in the same order, each with the fate
    // the whole recording gives it, and the same end.
    RecordingReader reader;
    bool ok = recording_reader_open_memory(reader, bytes, size);
    RecordingStep step;
    bool applied = false;
    size_t count = 0;
    RecordingNext next = RecordingNext::Error;
    while (ok && (next = recording_reader_next(reader, step, applied)) == RecordingNext::Step) {
        if (read) {
            require(count < whole.steps.size(), "more steps as a stream");
            require(step.request == whole.steps[count].request && step.n == whole.steps[count].n,
                    "another step as a stream");
            require(applied == recording_step_applied(whole, count), "another fate as a stream");
        }
        count++;
    }
    require(read == (ok && next == RecordingNext::Over), "the stream and the whole disagree on the file");
    if (!read)
        return 0;
    require(count == whole.steps.size() && reader.has_end == whole.has_end && reader.cut == whole.cut,
            "the stream ends otherwise");
    recording_reader_close(reader);

    std::string spaced;
    for (size_t i = 0; i < size; i++) {
        spaced += bytes[i];
        if (bytes[i] == '{' && (i == 0 || bytes[i - 1] == '\n'))
            spaced += ' ';
    }
    Recording scanned;
    std::string scanned_error;
    // (A line within a byte of the longest would be too long with it.)
    if (size < RECORDING_LINE_MOST)
        require(recording_read_memory(spaced.data(), spaced.size(), scanned, scanned_error),
                "the shortcut took a fault");
    require(size >= RECORDING_LINE_MOST || scanned.steps.size() == whole.steps.size(), "the shortcut read other steps");
    for (size_t i = 0; i < scanned.steps.size(); i++) {
        const RecordingStep& a = whole.steps[i];
        const RecordingStep& b = scanned.steps[i];
        require(
            a.n == b.n && a.ms == b.ms && a.request == b.request && a.has_reply == b.has_reply && a.reply == b.reply,
            "the shortcut read a step otherwise");
    }

    Replay replay;
    if (!replay_begin(replay, whole.header.maze))
        return 0;
    std::string reply;
    for (size_t i = 0; i < whole.steps.size(); i++) {
        if (!recording_step_applied(whole, i))
            continue;
        const bool before = replay.ended;
        const bool replied = replay_step(replay, whole.steps[i].request, reply);
        require(!(before && replied), "a request applied after the run ended");
    }
    (void)replay_result(replay);
    replay_end(replay);
    return 0;
}
