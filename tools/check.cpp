#include "tools/commands.h"

void add_check_command(CLI::App&, int&) {}
