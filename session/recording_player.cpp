#include "session/recording_player.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "display/animation.h"
#include "link/explain.h"

namespace {

int32_t heading_of(int32_t heading) { return ((heading % 4) + 4) % 4; }

// The scuttel's events: the frame its picture shows, and on the first
// replay the trail as the window draws it during a run.
void observe(void* context, Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    RecordingPlayer& p = *static_cast<RecordingPlayer*>(context);
    const int32_t heading = heading_of(scuttel_heading(scuttel));
    if (p.indexing)
        trail_note(p.trail, scuttel, event);
    switch (event) {
    case ScuttelEvent::Created:
        p.scuttel.frame_row = heading;
        p.scuttel.frame_column = 0;
        break;
    case ScuttelEvent::Turned:
        // The last frame of the turn's sequence, as the animation leaves it.
        p.scuttel.frame_row = animation_turn_row(scuttel_heading(scuttel), value);
        p.scuttel.frame_column = 6;
        break;
    default:
        break;
    }
}

// Whether the run applied the request at index i: all but a last one left
// without a reply by a run that was stopped.
bool applied_at(const RecordingPlayer& p, size_t i) { return i + 1 < p.offsets.size() || p.last_applied; }

// Applies request, the one at index at, and counts it.
void apply(RecordingPlayer& p, const RecordingStep& step) {
    if (!p.ended && applied_at(p, p.at)) {
        std::string reply;
        // A request that fails ends the run; the model stands as it left it.
        p.ended = !replay_step(p.replay, step.request, reply);
    }
    p.at++;
}

// The request at index i, from the stretch of the file it lies in (read
// when it is not the one at hand); null when the file fails us.
const RecordingStep* step_at(RecordingPlayer& p, size_t i) {
    if (p.stretch_first == SIZE_MAX || i < p.stretch_first || i >= p.stretch_first + p.stretch.size()) {
        const size_t first = i / p.interval * p.interval;
        const size_t count = std::min(p.interval, p.offsets.size() - first);
        std::string error;
        p.stretch_first = SIZE_MAX;
        if (!recording_read_steps_at(p.fd, p.offsets[first], static_cast<int64_t>(first) + 1, count, p.stretch, error))
            return nullptr;
        p.stretch_first = first;
    }
    return &p.stretch[i - p.stretch_first];
}

void apply_next(RecordingPlayer& p) {
    const RecordingStep* step = step_at(p, p.at);
    if (!step) {
        p.ended = true;  // the file changed under us: nothing more is shown
        p.at++;
        return;
    }
    apply(p, *step);
}

void take_scuttel(RecordingPlayer& p) {
    p.scuttel.present = p.replay.slot.scuttel != nullptr;
    if (p.scuttel.present) {
        p.scuttel.values = *p.replay.slot.scuttel;
        p.scuttel.values.maze = nullptr;
        p.scuttel.values.observer = nullptr;
        p.scuttel.values.observer_context = nullptr;
    }
}

RecordingPlayer::Snapshot snapshot_of(RecordingPlayer& p, const PlainWords& words) {
    take_scuttel(p);
    RecordingPlayer::Snapshot s;
    s.words = words;
    s.maze = *p.replay.maze;
    s.scuttel = p.scuttel;
    s.marks = p.replay.marks;
    s.current_id = p.replay.protocol.current_id;
    s.number = p.replay.protocol.number;
    s.ended = p.ended;
    return s;
}

void restore(RecordingPlayer& p, const RecordingPlayer::Snapshot& s) {
    p.replay.slot.scuttel.reset();
    *p.replay.maze = s.maze;
    p.replay.marks = s.marks;
    p.replay.protocol.current_id = s.current_id;
    p.replay.protocol.number = s.number;
    p.scuttel = s.scuttel;
    if (s.scuttel.present) {
        auto scuttel = std::make_unique<Scuttel>(s.scuttel.values);
        scuttel->maze = p.replay.maze.get();
        scuttel->observer = observe;
        scuttel->observer_context = &p;
        p.replay.slot.scuttel = std::move(scuttel);
    }
    p.ended = s.ended;
    // The replay refuses requests after a failure: it stands as the
    // snapshot does (its count of requests stops at the failing one).
    p.replay.ended = s.ended;
    p.replay.ended_at = s.ended ? s.number : 0;
}

// The whole run, once, as the file is read: where each request's line
// begins, the trail, and the snapshots with what the replies said.
bool index_run(RecordingPlayer& p, RecordingReader& reader, std::string& error) {
    struct stat file {};
    fstat(p.fd, &file);  // (not a seek: the reader reads on from where it stands)
    const int64_t file_bytes = file.st_size;
    // A snapshot holds the maze and at most a record of marks a field.
    const size_t maze_bytes =
        p.replay.maze->cells.size() * (sizeof(Cell) + sizeof(FieldMarks)) + sizeof(RecordingPlayer::Snapshot);
    // Enough snapshots to seek fast, no more than their memory allows: the
    // count of requests is not known before the end, the file's size is
    // (a request's line has 40 bytes at least).
    const size_t most_requests = static_cast<size_t>(std::max<int64_t>(file_bytes, 0)) / 40 + 1;
    p.interval = 1024;
    while (most_requests / p.interval * maze_bytes > PLAYER_SNAPSHOT_BYTES)
        p.interval *= 2;
    PlainWords words;
    p.indexing = true;
    p.path_after.assign(1, 0);
    p.crashes_after.assign(1, 0);
    p.snapshots.push_back(snapshot_of(p, words));
    RecordingStep step;
    bool applied = false;
    RecordingNext next;
    while ((next = recording_reader_next(reader, step, applied)) == RecordingNext::Step) {
        p.offsets.push_back(reader.step_offset);
        p.last_applied = applied;
        apply(p, step);
        Reply reply;
        if (step.has_reply && parse_reply_line(step.reply.data(), step.reply.size(), reply))
            plain_words_follow(words, reply);
        p.path_after.push_back(static_cast<uint32_t>(p.trail.path.size()));
        p.crashes_after.push_back(static_cast<uint32_t>(p.trail.crashes.size()));
        if (p.at % p.interval == 0)
            p.snapshots.push_back(snapshot_of(p, words));
    }
    p.indexing = false;
    if (next == RecordingNext::Error) {
        error = reader.error;
        return false;
    }
    p.has_end = reader.has_end;
    p.end = reader.end;
    return true;
}

bool open_fd(RecordingPlayer& p, int fd, std::string& error) {
    if (p.fd >= 0)
        close(p.fd);
    p.fd = fd;
    p.offsets.clear();
    p.snapshots.clear();
    p.stretch.clear();
    p.stretch_first = SIZE_MAX;
    p.block.reset();
    p.block_first = SIZE_MAX;
    p.at = 0;
    p.ended = false;
    p.last_applied = true;
    p.has_end = false;
    p.scuttel = PlayerScuttel{};
    p.trail = Trail{};
    RecordingReader reader;
    if (!recording_reader_open_fd(reader, fd)) {
        error = reader.error;
        return false;
    }
    p.header = reader.header;
    if (!replay_begin(p.replay, p.header, observe, &p)) {
        error = "the recorded maze cannot be read";
        recording_reader_close(reader);
        return false;
    }
    bool ok = false;
    try {
        ok = index_run(p, reader, error);
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
    }
    recording_reader_close(reader);
    if (!ok) {
        p.indexing = false;
        p.snapshots.clear();
        p.offsets.clear();
        return false;
    }
    player_seek(p, 0);
    return true;
}

}  // namespace

RecordingPlayer::~RecordingPlayer() {
    if (fd >= 0)
        close(fd);
}

bool player_open_file(RecordingPlayer& p, const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return open_fd(p, fd, error);
}

bool player_open(RecordingPlayer& p, const Recording& recording, std::string& error) {
    const int fd = memfd_create("recording", MFD_CLOEXEC);
    std::FILE* stream = fd >= 0 ? fdopen(dup(fd), "w") : nullptr;
    if (!stream || recording_write(recording, stream) != 0) {
        if (stream)
            std::fclose(stream);
        if (fd >= 0)
            close(fd);
        error = "not enough memory";
        return false;
    }
    std::fclose(stream);
    return open_fd(p, fd, error);
}

size_t player_count(const RecordingPlayer& p) { return p.offsets.size(); }

void player_seek(RecordingPlayer& p, size_t n) {
    n = std::min(n, player_count(p));
    // Forward within the same stretch goes on from here.
    if (!(n >= p.at && n / p.interval == p.at / p.interval)) {
        restore(p, p.snapshots[n / p.interval]);
        p.at = n / p.interval * p.interval;
    }
    while (p.at < n)
        apply_next(p);
    take_scuttel(p);
}

const Maze& player_maze(const RecordingPlayer& p) { return *p.replay.maze; }

const Marks& player_marks(const RecordingPlayer& p) { return p.replay.marks; }

Trail player_trail(const RecordingPlayer& p) {
    Trail trail;
    const size_t path = p.path_after[p.at];
    const size_t crashes = p.crashes_after[p.at];
    trail.path.assign(p.trail.path.begin(), p.trail.path.begin() + static_cast<std::ptrdiff_t>(path));
    trail.crashes.assign(p.trail.crashes.begin(), p.trail.crashes.begin() + static_cast<std::ptrdiff_t>(crashes));
    return trail;
}

size_t player_transcript_size(const RecordingPlayer& p) {
    return p.offsets.size() + (p.has_end && p.end.end == "error" ? 1 : 0);
}

namespace {

// The transcript of the stretch that line i lies in, made from the file
// once, from what the replies before it said.
Transcript* block_of(RecordingPlayer& p, size_t i) {
    const size_t first = std::min(i, p.offsets.size()) / p.interval * p.interval;
    if (p.block && p.block_first == first)
        return p.block.get();
    p.block_first = SIZE_MAX;
    if (!p.block)
        p.block = std::make_unique<Transcript>(p.interval + 1);
    Transcript& t = *p.block;
    t.resume(static_cast<int64_t>(first), p.snapshots[first / p.interval].words);
    const size_t count = std::min(p.interval, p.offsets.size() - first);
    std::vector<RecordingStep> steps;
    std::string error;
    if (count > 0 &&
        !recording_read_steps_at(p.fd, p.offsets[first], static_cast<int64_t>(first) + 1, count, steps, error))
        return nullptr;
    std::string bytes;
    for (const RecordingStep& step : steps) {
        bytes = step.request + "\n";
        t.request(TraceKind::Request, bytes.data(), bytes.size());
        if (step.has_reply) {
            bytes = step.reply + "\n";
            t.reply(bytes.data(), bytes.size());
        }
    }
    if (first + count == p.offsets.size() && p.has_end && p.end.end == "error") {
        t.fail();
        const std::string detail = p.end.has_detail ? p.end.detail : "";
        t.note(learner_error_text(p.end.error_code, detail, p.header.controller));
    }
    p.block_first = first;
    return &t;
}

}  // namespace

TranscriptLine player_transcript_line(RecordingPlayer& p, size_t i) {
    Transcript* t = block_of(p, i);
    return t ? t->line(i - p.block_first) : TranscriptLine{};
}

std::string player_transcript_text(RecordingPlayer& p, size_t i) {
    Transcript* t = block_of(p, i);
    return t ? t->text(i - p.block_first) : std::string();
}
