#pragma once

#include <cstdint>
#include <string>

#include <vector>

#include "ui/help_panel.h"
#include "ui/window.h"

struct App;

// Help > Getting Started (F1) and Help > Protocol: pages in the help panel
// beside the maze, where the window system has one (else pages of the
// window's own).

// The pages' texts (markdown): docs/protocol.md, and the first section of
// docs/learner-guide.md, as they were when the program was built.
std::string help_getting_started();
std::string help_protocol();

// The help panel's pages, in order: Getting Started, Protocol.
constexpr size_t HELP_PAGE_GETTING_STARTED = 0;
constexpr size_t HELP_PAGE_PROTOCOL = 1;
std::vector<HelpPage> help_pages();

// Makes the window's help panel, hidden, where the window system has one.
void help_create_panel(App& app);

// Getting Started not looked at yet (a new start).
void help_reset(App& app);

// Shows the page of command id (CMD_GETTING_STARTED, CMD_PROTOCOL).
void help_show(App& app, int32_t id);

// The status line's word for someone who has not looked at Getting
// Started yet on a first launch; empty otherwise.
std::string help_first_launch_hint(const App& app);
