/*
 * Forwards the help panel's calls through its ops table, so callers need not know which
 * implementation they hold.
 */
#include "ui/help_panel.h"

void HelpPanelDeleter::operator()(HelpPanel* help) const {
    if (help != nullptr)
        help->ops->destroy(*help);
}

void help_panel_show(HelpPanel& help, size_t page) { help.ops->show(help, page); }
bool help_panel_shown(const HelpPanel& help) { return help.ops->shown(help); }
size_t help_panel_page(const HelpPanel& help) { return help.ops->page(help); }
