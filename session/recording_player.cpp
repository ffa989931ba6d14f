#include "session/recording_player.h"

#include <algorithm>
#include <new>
#include <utility>

#include "display/animation.h"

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

// Applies the request at index at and counts it.
void apply_next(RecordingPlayer& p) {
    const Recording& r = p.recording;
    if (!p.ended && recording_step_applied(r, p.at)) {
        std::string reply;
        // A request that fails ends the run; the model stands as it left it.
        p.ended = !replay_step(p.replay, r.steps[p.at].request, reply);
    }
    p.at++;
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

RecordingPlayer::Snapshot snapshot_of(RecordingPlayer& p) {
    take_scuttel(p);
    RecordingPlayer::Snapshot s;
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

}  // namespace

bool player_open(RecordingPlayer& p, Recording recording, std::string& error) {
    p.recording = std::move(recording);
    p.snapshots.clear();
    p.at = 0;
    p.ended = false;
    p.scuttel = PlayerScuttel{};
    p.trail = Trail{};
    if (!replay_begin(p.replay, p.recording.header, observe, &p)) {
        error = "the recorded maze cannot be read";
        return false;
    }
    const size_t count = p.recording.steps.size();
    // A snapshot holds the maze and at most a record of marks a field.
    const size_t maze_bytes =
        p.replay.maze->cells.size() * (sizeof(Cell) + sizeof(FieldMarks)) + sizeof(RecordingPlayer::Snapshot);
    // Enough snapshots to seek fast, no more than their memory allows.
    p.interval = 1024;
    while (count / p.interval * maze_bytes > PLAYER_SNAPSHOT_BYTES)
        p.interval *= 2;
    try {
        p.path_after.assign(count + 1, 0);
        p.crashes_after.assign(count + 1, 0);
        p.snapshots.reserve(count / p.interval + 1);
        p.indexing = true;
        p.snapshots.push_back(snapshot_of(p));
        while (p.at < count) {
            apply_next(p);
            p.path_after[p.at] = static_cast<uint32_t>(p.trail.path.size());
            p.crashes_after[p.at] = static_cast<uint32_t>(p.trail.crashes.size());
            if (p.at % p.interval == 0)
                p.snapshots.push_back(snapshot_of(p));
        }
        p.indexing = false;
    } catch (const std::bad_alloc&) {
        p.indexing = false;
        p.snapshots.clear();
        error = "not enough memory";
        return false;
    }
    player_seek(p, 0);
    return true;
}

size_t player_count(const RecordingPlayer& p) { return p.recording.steps.size(); }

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
