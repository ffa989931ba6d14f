#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Help beside the maze: pages of Markdown (Getting Started, the protocol)
// in a panel of the main window, docked beside the maze, closable, its
// place kept with the other panels' (panels_layout). The main window keeps
// the focus's shortcuts while it has it, as for every panel. Two
// implementations share this interface: Qt (ui/qt/help_panel_qt.h) and
// headless (ui/headless/help_panel_headless.h).

struct Window;

struct HelpPage {
    std::string title;     // "Getting Started"
    std::string markdown;  // its text; links that lead to the web only
};

struct HelpPanel;

struct HelpPanelOps {
    void (*destroy)(HelpPanel& help);
    void (*show)(HelpPanel& help, size_t page);
    bool (*shown)(const HelpPanel& help);
    size_t (*page)(const HelpPanel& help);
};

struct HelpPanel {
    const HelpPanelOps* ops;
};

struct HelpPanelDeleter {
    void operator()(HelpPanel* help) const;
};
using HelpPanelPtr = std::unique_ptr<HelpPanel, HelpPanelDeleter>;

// Makes the help panel of owner with its pages, hidden; null when none can
// be made.
using HelpPanelFactory = HelpPanelPtr (*)(Window& owner, const std::vector<HelpPage>& pages);

// Shows the panel on page (an index into its pages; beyond them the last)
// and gives it the focus. Main thread.
void help_panel_show(HelpPanel& help, size_t page);

// Whether the panel is shown, and the page it shows. Main thread.
bool help_panel_shown(const HelpPanel& help);
size_t help_panel_page(const HelpPanel& help);
