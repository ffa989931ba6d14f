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

bool same(const RunResult& a, const RunResult& b) {
    return a.corn_collected == b.corn_collected && a.moves_made == b.moves_made &&
           a.crashes_against_walls == b.crashes_against_walls && a.score == b.score;
}

int replay_command(const ReplayOptions& options) {
    Recording recording;
    std::string error;
    if (!recording_read(options.file, recording, error)) {
        std::fprintf(stderr, "scuttel replay: %s: %s\n", options.file.c_str(), error.c_str());
        return 2;
    }
    Replay replay;
    if (!replay_begin(replay, recording.header)) {
        std::fprintf(stderr, "scuttel replay: %s: line 1: the recorded maze cannot be read\n", options.file.c_str());
        return 2;
    }
    if (recording.cut)
        std::fprintf(stderr, "scuttel replay: %s: cut off inside line %zu; replayed up to the line before\n",
                     options.file.c_str(), recording.steps.size() + 2);
    else if (!recording.has_end)
        std::fprintf(stderr, "scuttel replay: %s: cut off before its end line\n", options.file.c_str());

    std::string reply;
    for (size_t i = 0; i < recording.steps.size(); ++i) {
        const RecordingStep& step = recording.steps[i];
        if (!recording_step_applied(recording, i))
            break;
        bool replied = replay_step(replay, step.request, reply);
        if (!options.check || !step.has_reply)
            continue;
        if (!replied || reply != step.reply) {
            std::printf("request %lld %s differs: recorded %s, computed %s\n", static_cast<long long>(step.n),
                        shown(step.request).c_str(), shown(step.reply).c_str(),
                        replied ? shown(reply).c_str() : ("a failure: " + reply).c_str());
            return 1;
        }
    }
    RunResult result = replay_result(replay);
    replay_end(replay);

    if (options.check && recording.has_end && !same(result, recording.end.result)) {
        std::printf("the result differs: recorded %s, computed %s\n", result_text(recording.end.result).c_str(),
                    result_text(result).c_str());
        return 1;
    }
    if (options.json) {
        nlohmann::ordered_json out;
        out["corn_collected"] = result.corn_collected;
        out["moves_made"] = result.moves_made;
        out["crashes_against_walls"] = result.crashes_against_walls;
        out["score"] = result.score;
        const RecordingEnd& end = recording.end;
        out["end"] = recording.has_end ? end.end : "cut";
        out["error_code"] = recording.has_end ? end.error_code : 0;
        if (recording.has_end && end.has_error)
            out["error"] = end.error;
        else
            out["error"] = nullptr;
        if (recording.has_end && end.has_detail)
            out["detail"] = end.detail;
        else
            out["detail"] = nullptr;
        std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    } else if (options.check) {
        std::printf("%zu requests replayed, every reply %s\n", recording.steps.size(),
                    recording.has_end ? "and the result agree" : "agrees");
    } else {
        std::printf("Corn collected: %d\n", result.corn_collected);
        std::printf("Moves made: %d\n", result.moves_made);
        std::printf("Crashes against walls: %d\n", result.crashes_against_walls);
        std::printf("Score: %d\n", result.score);
    }
    return 0;
}

}  // namespace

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
