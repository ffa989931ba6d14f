#include "tools/commands.h"

void add_render_command(CLI::App&, int&) {}
