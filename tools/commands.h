#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "os/process.h"

// Each subcommand of scuttel adds itself to the app. Its callback stores the
// command's exit status in status.
void add_generate_command(CLI::App& app, int& status);
void add_check_command(CLI::App& app, int& status);
void add_render_command(CLI::App& app, int& status);
// The run command's controllers are started with reaper; it takes its
// controller and arguments from controller_command, which
// split_run_command fills in before the parse.
void add_run_command(CLI::App& app, int& status, ProcessReaper& reaper,
                     const std::vector<std::string>& controller_command);
void add_replay_command(CLI::App& app, int& status);
void add_convert_command(CLI::App& app, int& status);

// The option of every subcommand that reads a maze: the corn of each goal
// field of a micromouse contest text (1 to 255).
void add_goal_corn_option(CLI::App& command, int32_t& goal_corn);

// Takes the controller and its arguments off a "scuttel run" command line
// (from the first argument that is not one of run's options or their values,
// or after a "--"), to be passed to the controller untouched. Returns how
// many of argv are left for the parser; the controller and its arguments go
// to controller_command.
int split_run_command(CLI::App& app, int argc, char** argv, std::vector<std::string>& controller_command);

// The grade's controllers are started with reaper, as run's are.
void add_grade_command(CLI::App& app, int& status, ProcessReaper& reaper);
