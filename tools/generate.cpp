// scuttel generate: writes a new random (or cleared) maze as a .maz file.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "maze/maze.h"
#include "maze/maze_file.h"
#include "maze/maze_save.h"
#include "os/safe_save.h"
#include "tools/commands.h"

namespace {

struct GenerateOptions {
    std::string size = "20x15";
    std::string walls = "0.75";
    int32_t corn = 500;
    int32_t heap = 8;
    uint32_t seed = 0;
    bool seeded = false;
    bool clear = false;
    std::string output;
};

// Parses a whole decimal number of at most eight digits (enough for any
// extent within the field bound); false for anything else.
bool parse_extent(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > 8)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool parse_size(const std::string& text, int32_t& xext, int32_t& yext) {
    size_t cross = text.find_first_of("xX");
    if (cross == std::string::npos)
        return false;
    int64_t x = 0;
    int64_t y = 0;
    if (!parse_extent(text.substr(0, cross), x) || !parse_extent(text.substr(cross + 1), y))
        return false;
    if (x < 1 || y < 1 || x * y > MAZE_MAX_FIELDS)
        return false;
    xext = static_cast<int32_t>(x);
    yext = static_cast<int32_t>(y);
    return true;
}

std::string check_size(const std::string& text) {
    int32_t x = 0;
    int32_t y = 0;
    if (parse_size(text, x, y))
        return {};
    return "expected XxY (such as 20x15) with extents of at least 1 and at most " + std::to_string(MAZE_MAX_FIELDS) +
           " fields in all, got '" + text + "'";
}

// The wall probability as the dialog takes it: a number read with strtod,
// kept as a 32-bit float.
bool parse_walls(const std::string& text, float& p) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !(value >= 0.0 && value <= 1.0))
        return false;
    p = static_cast<float>(value);
    return true;
}

std::string check_walls(const std::string& text) {
    float p = 0;
    if (parse_walls(text, p))
        return {};
    return "expected a probability from 0 to 1, got '" + text + "'";
}

int run_generate(const GenerateOptions& options) {
    int32_t xext = 0;
    int32_t yext = 0;
    float walls = 0;
    // The validators have passed; these parses cannot fail.
    parse_size(options.size, xext, yext);
    parse_walls(options.walls, walls);

    std::unique_ptr<Maze> maze = maze_create(xext, yext);
    if (!maze) {
        std::fprintf(stderr, "not enough memory\n");
        return 1;
    }

    // The name is checked before the generation, so that a wrong one fails at
    // once rather than after a large maze was made.
    if (!options.output.empty() && safe_save_check(options.output) != MAZE_SAVE_OK) {
        std::fprintf(stderr, "cannot open file\n%s\n", options.output.c_str());
        return 1;
    }

    if (options.clear) {
        maze_generate(*maze, nullptr, walls, options.corn, options.heap);
    } else {
        // The stream draws what the simulator's source draws after the same
        // seed, so that one seed always gives one maze, without the lock
        // that every rand() takes (a large maze makes some 50 million draws).
        RandomStream stream;
        random_stream_seed(stream, options.seeded ? options.seed : static_cast<uint32_t>(std::time(nullptr)));
        maze_generate_stream(*maze, stream, walls, options.corn, options.heap);
    }

    if (options.output.empty()) {
        int result = maze_write(*maze, stdout);
        if (std::fflush(stdout) != 0 || result != 0) {
            std::fprintf(stderr, "write error on file\n%s\n", "standard output");
            return 1;
        }
        return 0;
    }
    int32_t saved = maze_save_file(*maze, options.output, safe_save);
    if (saved != MAZE_SAVE_OK) {
        std::fprintf(stderr, "%s\n%s\n", saved == MAZE_SAVE_CANNOT_OPEN ? "cannot open file" : "write error on file",
                     options.output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

void add_generate_command(CLI::App& app, int& status) {
    auto options = std::make_shared<GenerateOptions>();
    CLI::App* command = app.add_subcommand("generate", "Write a new random maze in the .maz format");
    command->add_option("--size", options->size, "Extents as XxY, each at least 1, at most 16777216 fields")
        ->type_name("XxY")
        ->check(CLI::Validator(check_size, ""))
        ->default_str("20x15");
    command->add_option("--walls", options->walls, "Probability of walling off neighbours the carving did not join")
        ->type_name("P")
        ->check(CLI::Validator(check_walls, ""))
        ->default_str("0.75");
    command->add_option("--corn", options->corn, "Total corn to lay out")
        ->type_name("T")
        ->check(CLI::Range(0, 2147483647))
        ->default_str("500");
    command->add_option("--heap", options->heap, "Largest heap of corn on one field")
        ->type_name("H")
        ->check(CLI::Range(1, 255))
        ->default_str("8");
    command->add_option("--seed", options->seed, "Seed of the random numbers; the same seed gives the same maze")
        ->type_name("N")
        ->each([options](const std::string&) { options->seeded = true; });
    command->add_flag("--clear", options->clear,
                      "No randomness: border walls only, corn laid out in order, home (0, 0)");
    command->add_option("-o,--output", options->output, "Write to FILE instead of standard output")->type_name("FILE");
    command->footer(
        "Examples:\n"
        "  scuttel generate --seed 7 --size 30x20 -o lab.maz\n"
        "                     a 30 by 20 maze, the same one every time for seed 7\n"
        "  scuttel generate --clear --corn 0 -o empty.maz\n"
        "                     an empty 20x15 maze: border walls only, no corn");
    command->callback([options, &status] { status = run_generate(*options); });
}
