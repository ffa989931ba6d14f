/*
 * Forwards menu item changes and queries to the window's ops table, leaving the backend to decide
 * how an id is looked up and changed.
 */
#include "platform/window_menu.h"

#include <cstdint>
#include <string>

#include "platform/window.h"

void window_enable_menu_item(Window& window, int32_t id, bool enabled) {
    window.ops->enable_menu_item(window, id, enabled);
}

void window_set_menu_item(Window& window, int32_t id, int32_t new_id,
                          const std::string& text) {
    window.ops->set_menu_item(window, id, new_id, text);
}

MenuItemState window_menu_item(const Window& window, int32_t id) {
    return window.ops->menu_item(window, id);
}
