#include "tools/commands.h"

void add_run_command(CLI::App&, int&) {}
