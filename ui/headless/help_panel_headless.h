#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/help_panel.h"

// A help panel without a window system, for tests: it keeps its pages and
// records what it was asked to show.

struct HeadlessHelpPanel : HelpPanel {
    std::vector<HelpPage> pages;
    bool shown = false;
    size_t page = 0;
    int shows = 0;
};

// Creates a headless help panel, hidden; never fails.
HelpPanelPtr help_panel_headless_create(Window& owner, const std::vector<HelpPage>& pages);

// The record behind help, which must come from help_panel_headless_create.
HeadlessHelpPanel& help_panel_headless(HelpPanel& help);
