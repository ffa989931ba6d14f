// scuttel replay: a recording's requests applied once more to its maze
// through the same model as the run, to check its replies or show its result.

#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "link/protocol.h"
#include "link/recording.h"
#include "tools/commands.h"

namespace {

// Filled in while CLI11 parses. check and json may be set together: a check that passes then
// prints the JSON instead of its own summary line.
struct ReplayOptions {
    std::string file;
    bool check = false;
    bool json = false;
};

std::string shown(const std::string& bytes) { return "'" + protocol_escape(bytes) + "'"; }

std::string result_text(const RunResult& r) {
    return std::to_string(r.corn_collected) + " corn, " + std::to_string(r.moves_made) + " moves, " +
           std::to_string(r.crashes_against_walls) + " crashes, score " + std::to_string(r.score);
}

// Compares the totals only. How the run ended and its error code are not part of the check.
bool same(const RunResult& a, const RunResult& b) {
    return a.corn_collected == b.corn_collected && a.moves_made == b.moves_made &&
           a.crashes_against_walls == b.crashes_against_walls && a.score == b.score;
}

void print_json(const RunResult& result, const RecordingReader& reader) {
    nlohmann::ordered_json out;
    out["corn_collected"] = result.corn_collected;
    out["moves_made"] = result.moves_made;
    out["crashes_against_walls"] = result.crashes_against_walls;
    out["score"] = result.score;
    const RecordingEnd& end = reader.end;
    // Without an end line the recording holds no outcome, so the end reads "cut" with error code
    // 0; error and detail are null.
    out["end"] = reader.has_end ? end.end : "cut";
    out["error_code"] = reader.has_end ? end.error_code : 0;
    if (reader.has_end && end.has_error)
        out["error"] = end.error;
    else
        out["error"] = nullptr;
    if (reader.has_end && end.has_detail)
        out["detail"] = end.detail;
    else
        out["detail"] = nullptr;
    // The replace handler swaps invalid UTF-8 for a replacement character. With the default one,
    // dump would throw on such a byte.
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// The recording is read as it is replayed, a line at a time: however long
// the run, the memory stays that of one line and the maze.
int replay_command(const ReplayOptions& options) {
    const char* file = options.file.c_str();
    RecordingReader reader;
    // The message is printed before the close, while the reader is still open. A failed open goes
    // through here too, so the close must cope with a reader that never opened.
    auto unreadable = [&] {
        std::fprintf(stderr, "scuttel replay: %s: %s\n", file, reader.error.c_str());
        recording_reader_close(reader);
        return 2;
    };
    if (!recording_reader_open(reader, options.file))
        return unreadable();
    Replay replay;
    // A failed begin is followed by no replay_end. Once it has succeeded, each way out below calls
    // replay_end once.
    if (!replay_begin(replay, reader.header)) {
        std::fprintf(stderr, "scuttel replay: %s: line 1: the recorded maze cannot be read\n", file);
        recording_reader_close(reader);
        return 2;
    }
    RecordingStep step;
    bool applied = false;
    std::string reply;
    RecordingNext next;
    while ((next = recording_reader_next(reader, step, applied)) == RecordingNext::Step) {
        if (!applied)
            continue;  // refused by the end of the run: nothing changes
        // A request after one that failed: the run had ended there, and
        // nothing more is applied.
        const bool after_end = replay.ended;
        // Needed without --check as well, since the final result builds up from these steps. When
        // it returns false, reply holds the reason instead of a reply.
        const bool replied = replay_step(replay, step.request, reply);
        if (!options.check)
            continue;
        // A request recorded without a reply has nothing to compare and is passed over, unless the
        // replay had already ended: the recorded run then went on longer than the computed one,
        // which is a difference in itself.
        if (step.has_reply || after_end) {
            if (replied && reply == step.reply)
                continue;
            const std::string computed = replied     ? shown(reply)
                                         : after_end ? "nothing: " + reply
                                                     : "a failure: " + reply;
            std::printf("request %lld %s differs: recorded %s, computed %s\n", static_cast<long long>(step.n),
                        shown(step.request).c_str(), step.has_reply ? shown(step.reply).c_str() : "no reply",
                        computed.c_str());
            replay_end(replay);
            recording_reader_close(reader);
            return 1;
        }
    }
    // The loop also stops at a line that cannot be read. That gives 2, even if every reply before
    // it agreed.
    if (next == RecordingNext::Error) {
        replay_end(replay);
        return unreadable();
    }
    // The result must be taken before replay_end. The reader's has_end, end, cut, line and steps
    // are used after its close, which therefore has to leave them as they are.
    const RunResult result = replay_result(replay);
    replay_end(replay);
    recording_reader_close(reader);
    if (reader.cut)
        std::fprintf(stderr, "scuttel replay: %s: cut off inside line %lld; replayed up to the line before\n", file,
                     static_cast<long long>(reader.line + 1));
    else if (!reader.has_end)
        std::fprintf(stderr, "scuttel replay: %s: cut off before its end line\n", file);

    // Replies can all agree while the totals differ, so the totals are compared too, but only when
    // an end line recorded them.
    if (options.check && reader.has_end && !same(result, reader.end.result)) {
        std::printf("the result differs: recorded %s, computed %s\n", result_text(reader.end.result).c_str(),
                    result_text(result).c_str());
        return 1;
    }
    if (options.json) {
        print_json(result, reader);
    } else if (options.check) {
        std::printf("%lld requests replayed, every reply %s\n", static_cast<long long>(reader.steps),
                    reader.has_end ? "and the result agree" : "agrees");
    } else {
        std::printf("Corn collected: %d\n", result.corn_collected);
        std::printf("Moves made: %d\n", result.moves_made);
        std::printf("Crashes against walls: %d\n", result.crashes_against_walls);
        std::printf("Score: %d\n", result.score);
    }
    // A recorded run that ended in an error also gives 0 here: the status tells how the replay
    // went, not the run.
    return 0;
}

}  // namespace

// CLI11 writes to the option fields during the later parse, after this function has returned. The
// callback's copy of the shared pointer keeps them alive, and status must outlive the parse as
// well.
void add_replay_command(CLI::App& app, int& status) {
    auto options = std::make_shared<ReplayOptions>();
    CLI::App* command = app.add_subcommand(
        "replay", "Replay a recording (.scuttelrec) through the model: check its replies or print its result");
    command->add_option("FILE", options->file, "the recording")->required();
    command->add_flag("--check", options->check,
                      "compare every reply and the result with the recording: exit 0 when all agree, "
                      "1 at the first that differs, 2 when the file cannot be read");
    command->add_flag("--json", options->json,
                      "print the result as scuttel run --json does, without elapsed_ms, requests and controller_exit");
    command->footer(
        "Examples:\n"
        "  scuttel replay run.scuttelrec --check\n"
        "                     does the model still give every recorded reply?\n"
        "  scuttel replay logs/alice/small.scuttelrec\n"
        "                     the result of a graded run, without running it again");
    command->callback([options, &status] { status = replay_command(*options); });
}
