/*
 * Plays a recording by the clock, on top of the model that can show any request. player_tick turns
 * the time since the last tick into whole requests, moves the model on by that many with
 * player_seek and keeps the fraction in due. Starting to play sets last_ms to -1, so the first
 * tick only notes the time and a pause is not counted as playing time.
 */
#include "session/player.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "link/explain.h"
#include "link/protocol.h"

std::unique_ptr<Player> player_load(const std::string& path, std::string& error) {
    auto player = std::make_unique<Player>();
    if (!player_open_file(player->model, path, error)) {
        // The half-opened player is destroyed on return, and its model's destructor closes the
        // file.
        return nullptr;
    }
    player->playing = true;
    return player;
}

void player_play(Player& p) {
    p.playing = p.model.at < player_count(p.model);
    p.last_ms = -1;
    p.due = 0;
}

void player_pause(Player& p) { p.playing = false; }

void player_show(Player& p, size_t n) {
    p.playing = false;
    player_seek(p.model, n);
}

// The position is not changed. player_show pauses, so a caller that wants the first request must
// call it before this, not after.
void player_restart(Player& p) {
    p.playing = true;
    p.last_ms = -1;
    p.due = 0;
}

size_t player_position(const Player& p) { return p.model.at; }

size_t player_length(const Player& p) { return player_count(p.model); }

bool player_tick(Player& p, float speed, int64_t now_ms) {
    if (!p.playing) {
        return false;
    }
    if (p.last_ms < 0) {
        p.last_ms = now_ms;
        return false;
    }
    // Below full speed a request a field's time; at full speed a run's
    // worth in a few seconds.
    const double per_second =
        speed < 100.0f ? speed : std::max(1000.0, static_cast<double>(player_count(p.model)) / 5.0);
    // At speed 10 and a tick each 16 ms, due grows by 0.16; the seventh tick makes it 1.12, one
    // request is shown and 0.12 stays. At full speed 1000000 requests go at 200000 a second, 2000
    // at the least rate of 1000. A clock that steps back adds nothing.
    p.due += per_second * static_cast<double>(std::max<int64_t>(0, now_ms - p.last_ms)) / 1000.0;
    p.last_ms = now_ms;
    const auto steps = static_cast<size_t>(p.due);
    if (steps == 0) {
        return false;
    }
    p.due -= static_cast<double>(steps);
    const size_t target = std::min(p.model.at + steps, player_count(p.model));
    player_seek(p.model, target);
    if (target >= player_count(p.model)) {
        p.playing = false;
    }
    return true;
}

std::string player_status(const Player& p) {
    const RecordingPlayer& m = p.model;
    std::string text = std::string(p.playing ? "Playing" : "Replay paused") + " \u00b7 request " +
                       std::to_string(m.at) + " of " + std::to_string(player_count(m));
    if (m.scuttel.present) {
        const Scuttel& s = m.scuttel.values;
        text += " \u00b7 (" + std::to_string(s.offset_x) + ", " + std::to_string(s.offset_y) + ") facing " +
                heading_word(s.heading) + " \u00b7 load " + std::to_string(s.load) + " \u00b7 moves " +
                std::to_string(s.moves) + " \u00b7 crashes " + std::to_string(s.crashes) + " \u00b7 delivered " +
                std::to_string(s.delivered) + " \u00b7 score " + std::to_string(s.score);
    }
    return text;
}

// For 10 requests ended by an error, position 9 gives 9 lines and position 10 gives 11.
size_t player_transcript_count(const Player& p) {
    const RecordingPlayer& m = p.model;
    // The whole run at its end, with the note of its error.
    return m.at >= player_count(m) ? player_transcript_size(m) : m.at;
}
