#include "tools/commands.h"

void add_generate_command(CLI::App&, int&) {}
