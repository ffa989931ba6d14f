#pragma once

#include <cstdint>
#include <string>

#include "ui/window.h"

struct App;

// Help > Getting Started and Help > Protocol: pages beside the maze.

// The pages' texts (markdown): docs/protocol.md, and the first section of
// docs/learner-guide.md, as they were when the program was built.
std::string help_getting_started();
std::string help_protocol();

// Getting Started not looked at yet (a new start).
void help_reset(App& app);

// Shows the page of command id (CMD_GETTING_STARTED, CMD_PROTOCOL).
void help_show(App& app, int32_t id);

// The status line's word for someone who has not looked at Getting
// Started yet on a first launch; empty otherwise.
std::string help_first_launch_hint(const App& app);
