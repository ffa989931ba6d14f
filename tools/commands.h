#pragma once

#include <CLI/CLI.hpp>

// Each subcommand of scuttel adds itself to the app. Its callback stores the
// command's exit status in status.
void add_generate_command(CLI::App& app, int& status);
void add_check_command(CLI::App& app, int& status);
void add_render_command(CLI::App& app, int& status);
void add_run_command(CLI::App& app, int& status);
