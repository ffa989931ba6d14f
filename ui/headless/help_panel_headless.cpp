/*
 * Records which help page was asked for, and how often, in place of drawing it; the calls reach
 * the record through the operation table.
 */
#include "ui/headless/help_panel_headless.h"

#include <algorithm>

namespace {

HeadlessHelpPanel& self(HelpPanel& help) { return static_cast<HeadlessHelpPanel&>(help); }
const HeadlessHelpPanel& self(const HelpPanel& help) { return static_cast<const HeadlessHelpPanel&>(help); }

void destroy(HelpPanel& help) { delete &self(help); }

void show(HelpPanel& help, size_t page) {
    HeadlessHelpPanel& h = self(help);
    h.shown = true;
    // Keeps the page in range: with 3 pages, 7 becomes 2. The empty case comes first because
    // size() - 1 would wrap around.
    h.page = h.pages.empty() ? 0 : std::min(page, h.pages.size() - 1);
    ++h.shows;
}

bool shown(const HelpPanel& help) { return self(help).shown; }
size_t page(const HelpPanel& help) { return self(help).page; }

const HelpPanelOps HEADLESS_HELP_OPS = {destroy, show, shown, page};

}  // namespace

HelpPanelPtr help_panel_headless_create(Window&, const std::vector<HelpPage>& pages) {
    auto* h = new HeadlessHelpPanel();
    h->ops = &HEADLESS_HELP_OPS;
    h->pages = pages;
    return HelpPanelPtr(h);
}

HeadlessHelpPanel& help_panel_headless(HelpPanel& help) { return self(help); }
