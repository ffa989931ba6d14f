// What every subcommand that reads a maze shares.

#include "tools/commands.h"

void add_goal_corn_option(CLI::App& command, int32_t& goal_corn) {
    command
        .add_option("--goal-corn", goal_corn,
                    "The corn on each goal field (G) of a micromouse contest maze, 1 to 255 (default 1)")
        ->check(CLI::Range(1, 255));
}
